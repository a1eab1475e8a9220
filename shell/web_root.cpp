/*
 * Decides where the pages are served from and where the engine module lies. Each is a pure choose
 * function over given places, plus a find wrapper that fills those places from the executable's
 * folder, the test settings and build-time macros.
 */
#include "web_root.hpp"

#include "test_settings.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tastora::shell {

QString chooseWebRoot(const WebRootPlaces& places) {
  // The override wins; a relative value is resolved against the current working folder, not the
  // program's.
  if (!places.fromEnvironment.isEmpty()) return QFileInfo(places.fromEnvironment).absoluteFilePath();
  // A build-tree path is taken exactly as compiled in, with no joining or cleaning.
  if (!places.buildTreePages.isEmpty()) return places.buildTreePages;
  // programDir "/opt/t/bin" with installedPages "../share/pages" gives "/opt/t/share/pages".
  return QDir::cleanPath(QDir(places.programDir).filePath(places.installedPages));
}

QString findWebRoot() {
#ifdef TASTORA_BUILD_TREE_WEB_ROOT
  const QString buildTreePages = QStringLiteral(TASTORA_BUILD_TREE_WEB_ROOT);
#else
  const QString buildTreePages;
#endif
  return chooseWebRoot({
      testSetting("TASTORA_WEB_ROOT"),
      QCoreApplication::applicationDirPath(),
      buildTreePages,
      QStringLiteral(TASTORA_INSTALLED_WEB_ROOT),
  });
}

QString chooseEngineModule(const QString& programDir, const QString& moduleDir, const QString& fileName) {
  // cleanPath drops "." segments, so a moduleDir of "." puts the module directly in the program's
  // folder.
  return QDir::cleanPath(QDir(QDir(programDir).filePath(moduleDir)).filePath(fileName));
}

QString findEngineModule() {
  return chooseEngineModule(QCoreApplication::applicationDirPath(), QStringLiteral(TASTORA_ENGINE_DIR),
                            QStringLiteral(TASTORA_ENGINE_MODULE_FILE));
}

}  // namespace tastora::shell
