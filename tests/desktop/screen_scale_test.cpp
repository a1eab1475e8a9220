#include "screen_scale.hpp"

#include <gtest/gtest.h>

namespace tastora::shell {
namespace {

QString render(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A 1920 × 1080 screen at 100 % and, right of it, one of 1920 × 1080 physical pixels at 150 %,
// which Qt reports as 1280 × 720 logical pixels that start where its physical area starts.
const QList<ScreenScale> kTwoScreens = {{QRect(0, 0, 1920, 1080), 1.0}, {QRect(1920, 0, 1280, 720), 1.5}};

TEST(LogicalFromPhysical, ScalesByTheScreenThatHoldsTheTopLeftCorner) {
  struct Case {
    const char* name;
    QList<ScreenScale> screens;
    QRect physical;
    const char* logical;
  };
  const Case cases[] = {
      {"one screen at 100 %", {{QRect(0, 0, 1920, 1080), 1.0}}, QRect(300, 150, 150, 30), "300,150 150x30"},
      {"one screen at 150 %", {{QRect(0, 0, 1280, 720), 1.5}}, QRect(300, 150, 225, 45), "200,100 150x30"},
      {"first of two screens", kTwoScreens, QRect(1700, 500, 150, 30), "1700,500 150x30"},
      // Only the part right of the second screen's origin is scaled.
      {"second screen at 150 %", kTwoScreens, QRect(1920 + 300, 150, 225, 45), "2120,100 150x30"},
      {"last physical column of the second screen", kTwoScreens, QRect(1920 + 1919, 0, 225, 45), "3199,0 150x30"},
      {"below every screen: the nearest one", kTwoScreens, QRect(2400, 1200, 225, 45), "2240,800 150x30"},
      {"left of every screen: the nearest one", kTwoScreens, QRect(-50, 10, 150, 30), "-50,10 150x30"},
      {"no screen known", {}, QRect(10, 20, 150, 30), "10,20 150x30"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render(logicalFromPhysical(c.physical, c.screens)).toStdString(), c.logical) << c.name;
  }
}

}  // namespace
}  // namespace tastora::shell
