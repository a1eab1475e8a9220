#pragma once

#include <QString>
#include <QUrl>

namespace tastora::shell {

// What a page may do over its bridge: the trainer page calls commands and hears events; the hint
// window's page only hears events.
enum class BridgeAccess { CommandsAndEvents, EventsOnly };

// The script injected into a page: the web channel client and the adapter that provides
// window.__TASTORA__ ({invoke, listen}, or only {listen}), in the document at `bridgeUrl` only
// (every other document of the view gets nothing). Empty when the resources are missing.
QString pageBridgeScript(BridgeAccess access, const QUrl& bridgeUrl);

}  // namespace tastora::shell
