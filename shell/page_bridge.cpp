#include "page_bridge.hpp"

namespace tastora::shell {
namespace {

// A page that never says hello (broken load) must not make captured keys pile up for ever;
// beyond this the oldest events are dropped, as emission failures are.
constexpr std::size_t kMaxWaitingEvents = 20000;

}  // namespace

PageBridge::PageBridge(CommandHandler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {}

void PageBridge::sendEvent(const QString& name, const QString& payloadJson) {
  if (ready_) {
    emit event(name, payloadJson);
    return;
  }
  if (waiting_.size() >= kMaxWaitingEvents) waiting_.pop_front();
  waiting_.emplace_back(name, payloadJson);
}

void PageBridge::pageReset() { ready_ = false; }

QJsonObject PageBridge::invoke(const QString& command, const QString& argsJson) {
  const CommandReply reply = handler_(command, argsJson);
  if (reply.ok) return {{QStringLiteral("ok"), true}, {QStringLiteral("json"), reply.text}};
  return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), reply.text}};
}

void PageBridge::hello() {
  ready_ = true;
  while (!waiting_.empty()) {
    auto [name, payload] = std::move(waiting_.front());
    waiting_.pop_front();
    emit event(name, payload);
  }
}

}  // namespace tastora::shell
