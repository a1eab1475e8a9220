#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QWebEngineView>

#include "tastora/shell_port.hpp"

class QWebEngineProfile;

namespace tastora::shell {

class PageBridge;

// One screen as Qt reports it: its geometry in logical pixels and its device pixel ratio.
struct ScreenScale {
  QRect geometry;
  qreal ratio = 1.0;
};

// A rectangle given in physical screen pixels, in the logical pixels Qt places windows in. The
// screen whose physical area holds the top-left corner decides the scale (the nearest screen when
// none does). Qt keeps each screen's top-left corner at its physical position and scales only what
// lies right of and below it, so a second screen's origin is not divided by the ratio.
QRect logicalFromPhysical(const QRect& physical, const QList<ScreenScale>& screens);

// The screens of the running application, for logicalFromPhysical.
QList<ScreenScale> currentScreens();

// The hint window: a web view on the hint page, frameless with a transparent background, never
// focused, above other windows and outside the task bar; created hidden. Its page hears events but
// cannot call commands. Where the window system draws no transparency, the window is cut to the
// pill's outline after every hint and every size change, so the transparent corners do not show
// as black.
class OverlayWindow final : public QWebEngineView {
  Q_OBJECT
 public:
  OverlayWindow(QWebEngineProfile* profile, const OverlayWindowSpec& spec);

  PageBridge* bridge() const { return bridge_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onEvent(const QString& name, const QString& payloadJson);
  // Measures the pill in the page once the page shows `text_` at the window's size, then masks.
  void reshape();
  void measure(int generation, int attemptsLeft);
  void repaintAll();

  PageBridge* bridge_ = nullptr;
  QString text_;
  int generation_ = 0;
};

// Whether the window system shows a window's transparent pixels as transparent. Where it does not
// (an X server without a compositing manager) they show black. One implementation per platform.
bool transparencyIsDrawn();

}  // namespace tastora::shell
