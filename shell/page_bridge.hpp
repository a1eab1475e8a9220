#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <utility>

namespace tastora::shell {

// Outcome of one command: the JSON text of the result, or the error text the page rejects with.
struct CommandReply {
  bool ok = false;
  QString text;
};
using CommandHandler = std::function<CommandReply(const QString& command, const QString& argsJson)>;

// The object the page reaches over the web channel as `tastora`. Commands go to the service;
// events wait here until the page has said hello, because the channel needs a few milliseconds
// after the page's first script to become usable.
class PageBridge final : public QObject {
  Q_OBJECT
 public:
  PageBridge(CommandHandler handler, QObject* parent);

  // GUI thread only. Delivered at once when the page is listening, else kept for the next hello.
  void sendEvent(const QString& name, const QString& payloadJson);

  // Called by the page: {ok: true, json} or {ok: false, error}.
  Q_INVOKABLE QJsonObject invoke(const QString& command, const QString& argsJson);
  Q_INVOKABLE void hello();
  // Whether the page listens now (it said hello since its last navigation). GUI thread only.
  bool listening() const { return ready_; }

 public slots:
  // The page is navigating: its listener is gone until the new document says hello again. A slot,
  // because the engine's module reaches the bridge through its meta-object only.
  void pageReset();

 signals:
  // The page listens to this name. It hides QObject's event handler, which Qt calls through
  // QObject only, so nothing changes for it.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
  void event(const QString& name, const QString& payloadJson);
#ifdef __clang__
#pragma clang diagnostic pop
#endif

 private:
  CommandHandler handler_;
  bool ready_ = false;
  std::deque<std::pair<QString, QString>> waiting_;
};

}  // namespace tastora::shell
