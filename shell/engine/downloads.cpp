/*
 * Saves the profile's downloads to a file the user picks, or silently into a test folder, and
 * reports the outcome in the window's status line. The constructor hooks onRequested to the
 * profile's downloadRequested. onRequested settles a full target path, hands its folder and file
 * name to the request and accepts it. When the download finishes, a handler on that request passes
 * a success or failure line to report, which shows the status bar and hides it again once the
 * message has expired.
 */
#include "downloads.hpp"

#include "test_settings.hpp"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace tastora::shell {
namespace {

// Used both as the message's lifetime and as the hide timer's delay, so the bar is checked just as
// the message disappears.
constexpr int kReportMs = 8000;

}  // namespace

Downloads::Downloads(QWebEngineProfile* profile, QMainWindow* window) : QObject(window), window_(window) {
  connect(profile, &QWebEngineProfile::downloadRequested, this, &Downloads::onRequested);
}

void Downloads::onRequested(QWebEngineDownloadRequest* download) {
  const QString silentDir = testSetting("TASTORA_DOWNLOAD_DIR");
  QString target;
  if (!silentDir.isEmpty()) {
    target = QDir(silentDir).filePath(download->downloadFileName());
  } else {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    target = QFileDialog::getSaveFileName(window_, QStringLiteral("Export speichern"),
                                          QDir(folder).filePath(download->downloadFileName()));
    // An empty answer means the dialog was dismissed; the request is cancelled instead of
    // accepted.
    if (target.isEmpty()) {
      download->cancel();
      return;
    }
  }
  const QFileInfo info(target);
  // The silent test folder may not exist yet; mkpath creates it and any parents.
  QDir().mkpath(info.absolutePath());
  download->setDownloadDirectory(info.absolutePath());
  download->setDownloadFileName(info.fileName());
  connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, download] {
    // The signal also fires on other changes. A cancelled download is neither completed nor
    // interrupted, so it reports nothing.
    if (!download->isFinished()) return;
    if (download->state() == QWebEngineDownloadRequest::DownloadCompleted) {
      report(QStringLiteral("Gespeichert: %1")
                 .arg(QDir::toNativeSeparators(
                     QDir(download->downloadDirectory()).filePath(download->downloadFileName()))));
    } else if (download->state() == QWebEngineDownloadRequest::DownloadInterrupted) {
      report(QStringLiteral("Speichern fehlgeschlagen: %1").arg(download->interruptReasonString()));
    }
  });
  download->accept();
}

void Downloads::report(const QString& text) {
  // The status line exists only while it has something to say, so the page keeps its full height.
  QStatusBar* bar = window_->statusBar();
  bar->show();
  bar->showMessage(text, kReportMs);
  QTimer::singleShot(kReportMs, bar, [bar] {
    // If a newer report arrived meanwhile, its message is still showing and the bar stays; that
    // report's own timer hides it later.
    if (bar->currentMessage().isEmpty()) bar->hide();
  });
}

}  // namespace tastora::shell
