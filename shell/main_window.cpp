#include "main_window.hpp"

#include <QCloseEvent>

namespace tastora::shell {

// The page's background colour, so the switch from the empty window to the page does not flash.
const QColor kPageBackground(0x12, 0x17, 0x22);

MainWindow::MainWindow(std::function<bool()> vetoClose) : vetoClose_(std::move(vetoClose)) {
  setWindowTitle(QStringLiteral("Tastora"));
  resize(1100, 860);
  setMinimumSize(380, 600);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kPageBackground);
  setPalette(palette);
  setAutoFillBackground(true);
}

void MainWindow::setCloseHandler(std::function<bool()> vetoClose) { vetoClose_ = std::move(vetoClose); }

void MainWindow::closeEvent(QCloseEvent* event) {
  if (vetoClose_ && vetoClose_()) {
    event->ignore();
    hide();
    return;
  }
  event->accept();
  emit closedForGood();
}

}  // namespace tastora::shell
