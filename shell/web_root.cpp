#include "web_root.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tastora::shell {
namespace {

// Symbolic links in either path (a linked checkout, /proc/self/exe) must not make the build
// folder look foreign.
QString canonical(const QString& path) {
  const QString resolved = QFileInfo(path).canonicalFilePath();
  return resolved.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : resolved;
}

bool isBuildFolder(const QString& programDir, const QString& buildDir) {
  return !buildDir.isEmpty() && canonical(programDir) == canonical(buildDir);
}

}  // namespace

QString chooseWebRoot(const WebRootPlaces& places) {
  if (!places.fromEnvironment.isEmpty()) return QFileInfo(places.fromEnvironment).absoluteFilePath();
  if (isBuildFolder(places.programDir, places.buildDir)) return places.sourcePages;
  return QDir::cleanPath(QDir(places.programDir).filePath(places.installedPages));
}

QString findWebRoot() {
  return chooseWebRoot({
      qEnvironmentVariable("TASTORA_WEB_ROOT"),
      QCoreApplication::applicationDirPath(),
      QStringLiteral(TASTORA_BUILD_DIR),
      QStringLiteral(TASTORA_SOURCE_WEB_ROOT),
      QStringLiteral(TASTORA_INSTALLED_WEB_ROOT),
  });
}

QString chooseEngineModule(const EngineModulePlaces& places) {
  const QString folder = isBuildFolder(places.programDir, places.buildDir)
                             ? places.programDir
                             : QDir(places.programDir).filePath(places.installedDir);
  return QDir::cleanPath(QDir(folder).filePath(places.fileName));
}

QString findEngineModule() {
  return chooseEngineModule({
      QCoreApplication::applicationDirPath(),
      QStringLiteral(TASTORA_BUILD_DIR),
      QStringLiteral(TASTORA_INSTALLED_ENGINE_DIR),
      QStringLiteral(TASTORA_ENGINE_MODULE_FILE),
  });
}

}  // namespace tastora::shell
