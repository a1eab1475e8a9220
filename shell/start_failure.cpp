#include "start_failure.hpp"

#include "platform.hpp"

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace tastora::shell {
namespace {

struct HeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};

// Only touched on the main thread while the QApplication is being made.
QtMessageHandler g_passOn = nullptr;
std::vector<HeldMessage> g_held;

bool isPlatformMessage(const QMessageLogContext& context) {
  return context.category && QLatin1String(context.category).startsWith(QLatin1String("qt.qpa."));
}

void guardMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    QStringList reasons;
    for (const HeldMessage& held : g_held) reasons << held.text;
    // Qt's closing text is long and tells the user to reinstall; its first line is enough.
    if (reasons.isEmpty()) reasons << message.section(QLatin1Char('\n'), 0, 0);
    reportStartFailure(reasons.join(QStringLiteral("; ")).toStdString());
    std::_Exit(EXIT_FAILURE);  // Qt is half made; nothing of it may run its destructors
  }
  if (type != QtDebugMsg && type != QtInfoMsg && isPlatformMessage(context)) {
    g_held.push_back({type, context.category, message});
    return;
  }
  if (g_passOn) g_passOn(type, context, message);
}

}  // namespace

void reportStartFailure(const std::string& reason) {
  std::fprintf(stderr, "Tastora konnte nicht starten: %s\n", reason.c_str());
  std::fflush(stderr);
}

void exitIfDisplayUnreachable(const std::vector<std::string>& args) {
  if (const auto problem = displayProblem(args)) {
    reportStartFailure(*problem);
    std::exit(EXIT_FAILURE);
  }
}

PlatformStartGuard::PlatformStartGuard() : previous_(qInstallMessageHandler(guardMessages)) { g_passOn = previous_; }

PlatformStartGuard::~PlatformStartGuard() {
  qInstallMessageHandler(previous_);
  std::vector<HeldMessage> held;
  held.swap(g_held);
  for (const HeldMessage& message : held) {
    const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
    if (previous_) previous_(message.type, context, message.text);
  }
  g_passOn = nullptr;
}

}  // namespace tastora::shell
