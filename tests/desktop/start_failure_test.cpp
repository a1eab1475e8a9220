// The program started where no window can open, or installed without a usable web engine module:
// one German line on standard error and a failure status, where Qt on its own aborts with its
// English text (exit code 134) and a missing library would end the program without a word.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <ostream>

namespace {

// What sits where an installed program looks for its engine's module.
enum class Module { Built, Missing, NotALibrary };

struct StartCase {
  const char* name;
  std::map<QString, QString> environment;
  const char* reason;
  // Anything but Built runs a copy of the program in a folder of its own, as if installed there.
  Module module = Module::Built;
};

// A copy of the program in <home>/bin, with `module` at the place the program looks for its module.
QString installCopy(const QString& home, Module module) {
  const QString bin = home + QStringLiteral("/bin");
  const QString moduleDir = QDir::cleanPath(bin + QLatin1Char('/') + QStringLiteral(TASTORA_ENGINE_DIR));
  QString program = bin + QStringLiteral("/tastora");
  if (!QDir().mkpath(bin) || !QDir().mkpath(moduleDir) || !QFile::copy(QStringLiteral(TASTORA_PROGRAM), program)) {
    return {};
  }
  if (module == Module::NotALibrary) {
    QFile fake(moduleDir + QStringLiteral("/" TASTORA_ENGINE_MODULE_FILE));
    if (!fake.open(QIODevice::WriteOnly) || fake.write("kein Modul\n") < 0) return {};
  }
  return program;
}

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartFailure : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartFailure, WritesOneGermanLineAndEndsWithFailure) {
  const StartCase& c = GetParam();
  QTemporaryDir home;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(QString::fromLatin1(name));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
  // As root the program would add its line about the switched-off sandbox; the failure line is
  // what these cases look at, so the sandbox is switched off beforehand.
  environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
  for (const auto& [name, value] : c.environment) environment.insert(name, value);

  const QString executable =
      c.module == Module::Built ? QStringLiteral(TASTORA_PROGRAM) : installCopy(home.path(), c.module);
  ASSERT_FALSE(executable.isEmpty());

  QProcess program;
  program.setProcessEnvironment(environment);
  program.start(executable, {});
  ASSERT_TRUE(program.waitForStarted());
  if (!program.waitForFinished(60000)) {
    program.kill();
    program.waitForFinished();
    FAIL() << "the program started after all";
  }
  const QString errors = QString::fromUtf8(program.readAllStandardError());
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
  EXPECT_EQ(program.exitCode(), 1) << errors.toStdString();
  // Other notices may come before it (running as root, say); the failure is said once, last.
  const QStringList lines = errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Tastora konnte nicht starten: "))) << errors.toStdString();
  EXPECT_TRUE(lines.last().contains(QString::fromUtf8(c.reason))) << errors.toStdString();
  EXPECT_EQ(errors.count(QStringLiteral("Tastora konnte nicht starten")), 1) << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartFailure,
    ::testing::Values(StartCase{"NoDisplaySet", {}, "DISPLAY ist nicht gesetzt"},
                      StartCase{"DisplayPointsNowhere", {{"DISPLAY", ":4711"}}, "keine Verbindung zur Anzeige „:4711“"},
                      StartCase{"X11AskedForWithoutDisplay", {{"QT_QPA_PLATFORM", "xcb"}}, "DISPLAY ist nicht gesetzt"},
                      StartCase{"UnknownPlatform", {{"QT_QPA_PLATFORM", "gibtsnicht"}}, "gibtsnicht"},
                      // The window opens (off screen); its page cannot.
                      StartCase{"EngineModuleMissing",
                                {{"QT_QPA_PLATFORM", "offscreen"}},
                                "Das Modul der Web-Engine fehlt: ",
                                Module::Missing},
                      StartCase{"EngineModuleNoLibrary",
                                {{"QT_QPA_PLATFORM", "offscreen"}},
                                "Das Modul der Web-Engine lässt sich nicht laden",
                                Module::NotALibrary}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
