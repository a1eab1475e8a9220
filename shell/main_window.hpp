#pragma once

#include <QMainWindow>

#include <functional>

namespace tastora::shell {

// The trainer's window. It maps at once with a plain background in the page's colour; the web
// view moves in after the first event-loop turn, so the engine's start does not delay the window.
class MainWindow final : public QMainWindow {
  Q_OBJECT
 public:
  // `vetoClose` decides a close request: true keeps the program running with the window hidden.
  explicit MainWindow(std::function<bool()> vetoClose);

  // Set once the service exists; until then a close request simply closes.
  void setCloseHandler(std::function<bool()> vetoClose);

 signals:
  void closedForGood();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::function<bool()> vetoClose_;
};

}  // namespace tastora::shell
