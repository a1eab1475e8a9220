#include "qt_shell.hpp"
#include "engine_module.hpp"
#include "page_bridge.hpp"
#include "tray_icon.hpp"

#include "tastora/capture.hpp"
#include "tastora/service.hpp"
#include "tastora/tray.hpp"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

namespace tastora::shell {
namespace {

// The menu as one line: entries by text, "---" for separators, disabled entries in brackets.
QString renderMenu(const QMenu& menu) {
  QStringList parts;
  for (const QAction* action : menu.actions()) {
    if (action->isSeparator())
      parts << QStringLiteral("---");
    else if (!action->isEnabled())
      parts << QLatin1Char('[') + action->text() + QLatin1Char(']');
    else
      parts << action->text();
  }
  return parts.join(QStringLiteral(" | "));
}

// Runs `work` on another thread while this (the GUI) thread keeps its event loop turning, as the
// program does while a capture thread calls into the shell.
void fromOtherThread(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread other([&] {
    work();
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  other.join();
  QCoreApplication::processEvents();
}

QIcon plainIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::darkBlue);
  return QIcon(pixmap);
}

class ShellTest : public ::testing::Test {
 protected:
  QtShell shell{QStringLiteral("/nonexistent"), QStringLiteral("/opt/tastora/tastora"), plainIcon(),
                QtShell::Callbacks{[this](const std::string& id) {
                                     if (service) service->trayMenuActivated(id);
                                   },
                                   [] {}}};
  std::unique_ptr<Service> service;
};

TEST_F(ShellTest, TrayMenuIsBuiltFromTheServiceAndItsEntriesReachTheService) {
  service = std::make_unique<Service>(shell, makePlatformCaptureLauncher());
  ASSERT_FALSE(service->setup({}).has_value());
  ASSERT_NE(shell.tray(), nullptr);
  EXPECT_EQ(renderMenu(shell.tray()->menu()).toStdString(),
            "Trainer öffnen | --- | Alltagsmodus einschalten … | Hinweise ausschalten | "
            "[In diesem Programm nicht mehr erfassen] | --- | Beenden");

  // "Hinweise ausschalten" goes through the service: the file is written and the entry relabelled.
  shell.tray()->item("hints")->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(shell.tray()->item("hints")->text(), QStringLiteral("Hinweise einschalten"));
  QFile file(QString::fromStdString(service->state()->configPath.string()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("\"hints\": \"off\""));

  // "Beenden" ends the event loop with exit code 0.
  QTimer::singleShot(0, [this] { shell.tray()->item("quit")->trigger(); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
}

// The program would run on with nothing in the notification area to reach its menu; the start
// fails instead, and the program reports it as any other start failure.
TEST(ShellTray, WithoutAnImageTheTrayFailsTheStart) {
  QtShell shell{QStringLiteral("/nonexistent"), QStringLiteral("/opt/tastora/tastora"), QIcon(), {}};
  Service service(shell, makePlatformCaptureLauncher());
  EXPECT_EQ(service.setup({}), MaybeError("Das Symbol für den Infobereich hat kein Bild."));
  EXPECT_EQ(shell.tray(), nullptr);
}

// The autostart leaves the engine off; the tray's "open", a second start and the everyday mode's
// hint window must still get the page. The window maps first, the engine follows a turn later.
TEST_F(ShellTest, TheEngineStartsOnceTheMainWindowIsShownOrTheHintWindowNeedsIt) {
  QWidget window;
  shell.registerMainWindow(&window, nullptr);
  int starts = 0;
  shell.setEngineStarter([&starts] { ++starts; });

  shell.hideWindow("main");
  QCoreApplication::processEvents();
  EXPECT_EQ(starts, 0);

  shell.showWindow("main");
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(starts, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(starts, 1);

  // This starter makes no engine, so the hint window is refused after asking for it.
  EXPECT_EQ(shell.createOverlayWindow(OverlayWindowSpec{}), MaybeError("Das Webprofil ist noch nicht bereit."));
  EXPECT_EQ(starts, 2);
  shell.deleteWindows();
}

// Stands in for the engine's module: plain widgets instead of web views.
class FakeEngine final : public EngineModule {
 public:
  void openTrainer(QMainWindow*, QObject*, const QColor&) override {}
  QWidget* createHintWindow(const OverlayWindowSpec& spec, QObject* bridge) override {
    hintBridge = bridge;
    auto* window = new QWidget;
    window->setWindowTitle(QString::fromStdString(spec.title));
    return window;
  }
  QPointer<QObject> hintBridge;
};

TEST_F(ShellTest, TheHintWindowGetsABridgeThatHearsEventsRefusesCommandsAndGoesWithTheWindow) {
  FakeEngine engine;
  shell.setEngineStarter([this, &engine] { shell.setEngine(&engine); });
  ASSERT_FALSE(shell.createOverlayWindow(OverlayWindowSpec{}).has_value());
  ASSERT_TRUE(shell.hasWindow("overlay"));
  auto* bridge = qobject_cast<PageBridge*>(engine.hintBridge.data());
  ASSERT_NE(bridge, nullptr);

  QSignalSpy events(bridge, &PageBridge::event);
  bridge->hello();
  shell.emitEvent("overlay", "hint", R"("ö")");
  ASSERT_EQ(events.count(), 1);
  EXPECT_EQ(events.at(0).at(0).toString(), QStringLiteral("hint"));

  const QJsonObject refused = bridge->invoke(QStringLiteral("set_consent"), QStringLiteral("{}"));
  EXPECT_FALSE(refused.value(QStringLiteral("ok")).toBool());
  EXPECT_EQ(refused.value(QStringLiteral("error")).toString(),
            QStringLiteral("Befehl set_consent ist im Hinweisfenster nicht verfügbar."));

  // A second request keeps the one window.
  ASSERT_FALSE(shell.createOverlayWindow(OverlayWindowSpec{}).has_value());
  EXPECT_EQ(engine.hintBridge.data(), bridge);

  shell.deleteWindows();
  EXPECT_TRUE(engine.hintBridge.isNull());
}

TEST_F(ShellTest, CallsFromOtherThreadsAreCarriedOutOnTheGuiThread) {
  QWidget window;
  PageBridge bridge([](const QString&, const QString&) { return CommandReply{}; }, nullptr);
  bridge.hello();
  shell.registerMainWindow(&window, &bridge);
  ASSERT_FALSE(shell.buildTray(initialTrayMenu(defaultConfig())).has_value());
  QSignalSpy events(&bridge, &PageBridge::event);

  bool exists = false;
  fromOtherThread([&] {
    shell.emitEvent("main", "alltag-key", R"({"kind":"break","t":7})");
    shell.emitEvent("overlay", "hint", R"("nirgends")");  // no such window: dropped
    shell.setTrayItemText("exclude", "In notepad.exe nicht mehr erfassen");
    shell.setTrayItemEnabled("exclude", true);
    shell.showWindow("main");
    exists = shell.hasWindow("main");
  });
  EXPECT_TRUE(exists);
  EXPECT_TRUE(window.isVisible());
  ASSERT_EQ(events.count(), 1);
  EXPECT_EQ(events.at(0).at(1).toString(), QStringLiteral(R"({"kind":"break","t":7})"));
  EXPECT_EQ(shell.tray()->item("exclude")->text(), QStringLiteral("In notepad.exe nicht mehr erfassen"));
  EXPECT_TRUE(shell.tray()->item("exclude")->isEnabled());

  // After the event loop has ended, a waiting call from another thread must not hang.
  shell.shutDown();
  std::thread late([&] { shell.hideWindow("main"); });
  late.join();
  shell.deleteWindows();
}

}  // namespace
}  // namespace tastora::shell
