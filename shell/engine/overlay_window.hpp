#pragma once

#include <QString>
#include <QWebEngineView>

#include "tastora/shell_port.hpp"

class QWebEngineProfile;

namespace tastora::shell {

// The hint window: a web view on the hint page, frameless with a transparent background, never
// focused, above other windows and outside the task bar; created hidden. Its page hears the
// bridge's events but cannot call commands. Where the window system draws no transparency, the
// window is cut to the pill's outline after every hint and every size change, so the transparent
// corners do not show as black.
class OverlayWindow final : public QWebEngineView {
  Q_OBJECT
 public:
  // `bridge` as for EngineModule::createHintWindow; the window does not take it over.
  OverlayWindow(QWebEngineProfile* profile, QObject* bridge, const OverlayWindowSpec& spec);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void onEvent(const QString& name, const QString& payloadJson);

 private:
  // Measures the pill in the page once the page shows `text_` at the window's size, then masks.
  void reshape();
  void measure(int generation, int attemptsLeft);
  void repaintAll();

  QString text_;
  int generation_ = 0;
};

// Whether the window system shows a window's transparent pixels as transparent. Where it does not
// (an X server without a compositing manager) they show black. One implementation per platform.
bool transparencyIsDrawn();

}  // namespace tastora::shell
