#pragma once

#include <QObject>
#include <QString>

class QWebEngineDownloadRequest;
class QWebEngineProfile;
class QMainWindow;

namespace tastora::shell {

// Saves the page's downloads (the export): a save dialog suggests the file in the user's download
// folder, and the window's status line says where the file went. In a test build with TASTORA_DOWNLOAD_DIR
// set, files are saved there without asking.
class Downloads final : public QObject {
  Q_OBJECT
 public:
  Downloads(QWebEngineProfile* profile, QMainWindow* window);

 private:
  void onRequested(QWebEngineDownloadRequest* download);
  void report(const QString& text);

  QMainWindow* window_;
};

}  // namespace tastora::shell
