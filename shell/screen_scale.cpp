/*
 * Converts a rectangle given in physical pixels into Qt's logical pixels. It picks the screen
 * whose physically scaled area lies nearest to the rectangle's top-left corner. It then divides
 * the rectangle's offsets from that screen's origin by the screen's ratio. currentScreens supplies
 * each screen's geometry and ratio from QGuiApplication for that search.
 */
#include "screen_scale.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <limits>

namespace tastora::shell {
namespace {

// Zero when the point lies inside the area, edges included, since right() and bottom() are the
// last pixel. Otherwise it is the squared gap on each axis: point x 5 against left 10 gives 25. It
// is 64-bit so squaring large gaps cannot overflow int.
qint64 squaredDistance(const QRect& area, const QPoint& point) {
  const qint64 dx = point.x() < area.left()    ? area.left() - point.x()
                    : point.x() > area.right() ? point.x() - area.right()
                                               : 0;
  const qint64 dy = point.y() < area.top()      ? area.top() - point.y()
                    : point.y() > area.bottom() ? point.y() - area.bottom()
                                                : 0;
  return dx * dx + dy * dy;
}

// The origin stays where it is and only the size is scaled: 1920x1080 at ratio 1.5 becomes
// 2880x1620.
QRect physicalArea(const ScreenScale& screen) {
  return {screen.geometry.topLeft(),
          QSize(qRound(screen.geometry.width() * screen.ratio), qRound(screen.geometry.height() * screen.ratio))};
}

}  // namespace

QRect logicalFromPhysical(const QRect& physical, const QList<ScreenScale>& screens) {
  const ScreenScale* chosen = nullptr;
  qint64 best = std::numeric_limits<qint64>::max();
  for (const ScreenScale& screen : screens) {
    const qint64 distance = squaredDistance(physicalArea(screen), physical.topLeft());
    // Strict less-than: on a tie the earlier screen in the list stays chosen.
    if (distance < best) {
      best = distance;
      chosen = &screen;
    }
  }
  // With no screens or a non-positive ratio the rectangle comes back unchanged.
  if (!chosen || chosen->ratio <= 0) return physical;
  const QPoint origin = chosen->geometry.topLeft();
  const qreal ratio = chosen->ratio;
  // Origin (1920,0), ratio 2, physical x 2920 gives 1920 + 500 = 2420; a width of 800 gives 400.
  return {origin.x() + qRound((physical.x() - origin.x()) / ratio),
          origin.y() + qRound((physical.y() - origin.y()) / ratio), qRound(physical.width() / ratio),
          qRound(physical.height() / ratio)};
}

QList<ScreenScale> currentScreens() {
  QList<ScreenScale> out;
  for (const QScreen* screen : QGuiApplication::screens()) out.append({screen->geometry(), screen->devicePixelRatio()});
  return out;
}

}  // namespace tastora::shell
