#include "page_bridge.hpp"
#include "engine_module.hpp"
#include "page_script.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tastora::shell {
namespace {

QStringList events(const QSignalSpy& spy) {
  QStringList out;
  for (const QList<QVariant>& call : spy) out << call.at(0).toString() + QLatin1Char(' ') + call.at(1).toString();
  return out;
}

TEST(PageBridge, HoldsEventsUntilThePageSaysHelloAndAgainAfterANewDocumentStarts) {
  PageBridge bridge([](const QString&, const QString&) { return CommandReply{}; }, nullptr);
  QSignalSpy spy(&bridge, &PageBridge::event);

  bridge.sendEvent(QStringLiteral("alltag-status"), QStringLiteral("null"));
  bridge.sendEvent(QStringLiteral("alltag-key"), QStringLiteral("{\"kind\":\"break\",\"t\":1}"));
  EXPECT_EQ(spy.count(), 0);

  bridge.hello();
  EXPECT_EQ(events(spy), QStringList({QStringLiteral("alltag-status null"),
                                      QStringLiteral("alltag-key {\"kind\":\"break\",\"t\":1}")}));

  bridge.sendEvent(QStringLiteral("alltag-status"), QStringLiteral("null"));
  EXPECT_EQ(spy.count(), 3);  // delivered at once while the page listens

  spy.clear();
  bridge.pageReset();
  bridge.sendEvent(QStringLiteral("alltag-status"), QStringLiteral("null"));
  EXPECT_EQ(spy.count(), 0);
  bridge.hello();
  EXPECT_EQ(spy.count(), 1);
}

TEST(PageBridge, WrapsResultsAndErrorsForThePage) {
  PageBridge bridge(
      [](const QString& command, const QString& args) {
        if (command == QLatin1String("echo")) return CommandReply{true, args};
        return CommandReply{false, QStringLiteral("Unbekannter Befehl: ") + command};
      },
      nullptr);
  const QJsonObject ok = bridge.invoke(QStringLiteral("echo"), QStringLiteral("{\"a\":1}"));
  EXPECT_EQ(ok.value(QStringLiteral("ok")).toBool(), true);
  EXPECT_EQ(ok.value(QStringLiteral("json")).toString(), QStringLiteral("{\"a\":1}"));
  const QJsonObject failed = bridge.invoke(QStringLiteral("nope"), QStringLiteral("{}"));
  EXPECT_EQ(failed.value(QStringLiteral("ok")).toBool(), false);
  EXPECT_EQ(failed.value(QStringLiteral("error")).toString(), QStringLiteral("Unbekannter Befehl: nope"));
}

// The module reaches the bridge by these names only; a renamed member would silently cut the page off.
TEST(PageBridge, HasTheMembersTheEngineModuleConnectsTo) {
  const QMetaObject& bridge = PageBridge::staticMetaObject;
  EXPECT_GE(bridge.indexOfSignal(QMetaObject::normalizedSignature(kBridgeEventSignal).constData()), 0);
  EXPECT_GE(bridge.indexOfSlot(QMetaObject::normalizedSignature(kBridgeResetSlot).constData()), 0);
}

TEST(PageBridge, ScriptBundlesTheChannelClientWithTheAdapter) {
  const QString script =
      pageBridgeScript(BridgeAccess::CommandsAndEvents, QUrl(QStringLiteral("tastora://app/index.html")));
  EXPECT_TRUE(script.contains(QStringLiteral("QWebChannel")));
  EXPECT_TRUE(script.contains(QStringLiteral("__TASTORA__")));
  // Other documents of the same view run none of it.
  EXPECT_TRUE(script.contains(QStringLiteral("if (!['tastora://app/index.html', 'tastora://app/'].includes(")))
      << script.left(200).toStdString();
  const QString hint = pageBridgeScript(BridgeAccess::EventsOnly, QUrl(QStringLiteral("tastora://app/overlay.html")));
  EXPECT_TRUE(hint.contains(QStringLiteral("if (!['tastora://app/overlay.html'].includes(")))
      << hint.left(200).toStdString();
}

}  // namespace
}  // namespace tastora::shell
