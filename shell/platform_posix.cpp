#include "platform.hpp"

#include <QFile>

#include <QDir>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace tastora::shell {

QString currentUserTag() { return QString::number(::getuid()); }

QStandardPaths::StandardLocation configLocation() { return QStandardPaths::AppConfigLocation; }

bool runsAsRoot() { return ::geteuid() == 0; }

std::optional<std::string> privateFolderProblem(const QString& folder) {
  struct stat status {};
  // lstat: a link is judged as a link, wherever it points.
  if (::lstat(QFile::encodeName(folder).constData(), &status) != 0) return std::string("fehlt");
  if (S_ISLNK(status.st_mode)) return std::string("ist ein Verweis");
  if (!S_ISDIR(status.st_mode)) return std::string("ist kein Ordner");
  if (status.st_uid != ::geteuid()) return std::string("gehört einem anderen Benutzer");
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) return std::string("ist für andere Benutzer offen");
  return std::nullopt;
}

void createPrivateFolder(const QString& folder) { ::mkdir(QFile::encodeName(folder).constData(), 0700); }

QString fallbackRuntimeFolder() {
  return QDir(QDir::tempPath()).filePath(QStringLiteral("tastora-%1").arg(currentUserTag()));
}

bool peerIsCurrentUser(qintptr socketDescriptor) {
  struct ucred peer {};
  socklen_t length = sizeof peer;
  if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  return peer.uid == ::geteuid();
}

namespace {

// The value of Qt's option `name` ("-platform xcb"), if given.
std::optional<std::string> optionValue(const std::vector<std::string>& args, const std::string& name) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "-" + name || args[i] == "--" + name) return args[i + 1];
  }
  return std::nullopt;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Opens and closes one X connection the way Qt's X11 platform will. The X client library is
// looked up at run time: Qt's X11 platform loads it the same way, so where it is missing Qt
// cannot start either and reports that itself.
std::optional<bool> canConnectToX(const std::string& display) {
  void* xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!xcb) return std::nullopt;
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  const auto connect = reinterpret_cast<Connect>(::dlsym(xcb, "xcb_connect"));
  const auto hasError = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
  const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(xcb, "xcb_disconnect"));
  std::optional<bool> reachable;
  if (connect && hasError && disconnect) {
    // A failed connect still returns a connection object, which must be released too.
    void* connection = connect(display.c_str(), nullptr);
    reachable = connection && hasError(connection) == 0;
    if (connection) disconnect(connection);
  }
  ::dlclose(xcb);
  return reachable;
}

}  // namespace

std::optional<std::string> displayProblem(const std::vector<std::string>& args) {
  const auto requested = optionValue(args, "platform");
  const std::string platform = requested ? *requested : environment("QT_QPA_PLATFORM");
  // Only the X11 case is checked here; any other platform (Wayland, offscreen, ...) is Qt's to
  // try, and a failure there is reported once Qt gives up.
  if (platform.empty()) {
    if (!environment("WAYLAND_DISPLAY").empty()) return std::nullopt;
  } else if (platform != "xcb") {
    return std::nullopt;
  }
  const auto option = optionValue(args, "display");
  const std::string display = option ? *option : environment("DISPLAY");
  if (display.empty()) return std::string("keine grafische Anzeige (DISPLAY ist nicht gesetzt)");
  if (const auto reachable = canConnectToX(display); reachable && !*reachable) {
    return "keine Verbindung zur Anzeige „" + display + "“";
  }
  return std::nullopt;
}

}  // namespace tastora::shell
