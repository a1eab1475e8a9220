#pragma once

#include <QString>

namespace tastora::shell {

// What a page may do over its bridge: the trainer page calls commands and hears events; the hint
// window's page only hears events.
enum class BridgeAccess { CommandsAndEvents, EventsOnly };

// The script injected into a page: the web channel client and the adapter that provides
// window.__TASTORA__ ({invoke, listen}, or only {listen}). Empty when the resources are missing.
QString pageBridgeScript(BridgeAccess access = BridgeAccess::CommandsAndEvents);

}  // namespace tastora::shell
