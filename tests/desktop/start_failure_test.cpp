// The program started where no window can open: one German line on standard error and a failure
// status, where Qt on its own aborts with its English text (exit code 134).

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <ostream>

namespace {

struct StartCase {
  const char* name;
  std::map<QString, QString> environment;
  const char* reason;
};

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

  QProcess program;
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(TASTORA_PROGRAM), {});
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
                      StartCase{"UnknownPlatform", {{"QT_QPA_PLATFORM", "gibtsnicht"}}, "gibtsnicht"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
