#include "report_socket.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tastora::imf {

namespace {

constexpr std::string_view kFolderName = "/tastora";
constexpr std::string_view kSocketName = "/alltag.sock";

// sockaddr_un's path field is small (108 bytes on Linux); a longer path cannot be bound.
bool fillAddress(sockaddr_un& address, const std::string& path) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() { reset(); }

void UniqueFd::reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

std::string reportFolder(std::string_view runtimeDir) {
  return std::string(runtimeDir) + std::string(kFolderName);
}

std::string reportSocketPath(std::string_view runtimeDir) {
  return reportFolder(runtimeDir) + std::string(kSocketName);
}

MaybeError checkReportFolder(std::string_view folder) {
  struct stat info {};
  if (lstat(std::string(folder).c_str(), &info) != 0) {
    return "Der Ordner „" + std::string(folder) + "“ fehlt.";
  }
  if (!S_ISDIR(info.st_mode)) return "„" + std::string(folder) + "“ ist kein Ordner.";
  if (info.st_uid != geteuid()) {
    return "Der Ordner „" + std::string(folder) + "“ gehört einem anderen Benutzer.";
  }
  if ((info.st_mode & 077) != 0) {
    return "Der Ordner „" + std::string(folder) + "“ ist für andere Benutzer offen.";
  }
  return std::nullopt;
}

Result<std::string> prepareReportFolder(std::string_view runtimeDir) {
  if (runtimeDir.empty() || runtimeDir.front() != '/') {
    return Failure{
        "Der Alltagsmodus braucht den Laufzeitordner der Sitzung (XDG_RUNTIME_DIR); er ist nicht "
        "gesetzt."};
  }
  const std::string folder = reportFolder(runtimeDir);
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return Failure{"Der Ordner „" + folder +
                   "“ kann nicht angelegt werden: " + std::strerror(errno)};
  }
  // Opened without following a link, so that the mode is fixed on the folder that was checked.
  const UniqueFd opened(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!opened.valid()) return Failure{"„" + folder + "“ ist kein Ordner."};
  struct stat info {};
  if (fstat(opened.get(), &info) != 0 || info.st_uid != geteuid()) {
    return Failure{"Der Ordner „" + folder + "“ gehört einem anderen Benutzer."};
  }
  if ((info.st_mode & 077) != 0 && fchmod(opened.get(), 0700) != 0) {
    return Failure{"Der Ordner „" + folder + "“ ist für andere Benutzer offen."};
  }
  if (auto problem = checkReportFolder(folder)) return Failure{*problem};
  return folder;
}

Result<UniqueFd> listenReportSocket(std::string_view runtimeDir) {
  auto folder = prepareReportFolder(runtimeDir);
  if (!folder) return Failure{folder.error()};
  const std::string path = reportSocketPath(runtimeDir);
  sockaddr_un address{};
  if (!fillAddress(address, path)) {
    return Failure{"Der Pfad „" + path + "“ ist zu lang für eine Socket-Adresse."};
  }
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return Failure{std::string("Kein Socket: ") + std::strerror(errno)};
  // Only one copy of the program runs, so a socket here is a killed run's leftover.
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) unlink(path.c_str());
  if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd.get(), 4) != 0) {
    return Failure{"Der Socket „" + path + "“ kann nicht geöffnet werden: " + std::strerror(errno)};
  }
  return fd;
}

bool peerIsSameUser(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         size == sizeof credentials && credentials.uid == geteuid();
}

UniqueFd acceptSameUser(int listening) {
  UniqueFd peer(accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (peer.valid() && !peerIsSameUser(peer.get())) peer.reset();
  return peer;
}

UniqueFd connectReportSocket(std::string_view runtimeDir) {
  if (runtimeDir.empty() || checkReportFolder(reportFolder(runtimeDir))) return {};
  sockaddr_un address{};
  if (!fillAddress(address, reportSocketPath(runtimeDir))) return {};
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return {};
  // A local connect is answered at once: there is a listener or there is not.
  if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      !peerIsSameUser(fd.get())) {
    return {};
  }
  const int flags = fcntl(fd.get(), F_GETFL);
  if (flags < 0 || fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0) return {};
  return fd;
}

}  // namespace tastora::imf
