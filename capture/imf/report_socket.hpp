#pragma once

#include <string>
#include <string_view>

#include "tastora/result.hpp"

namespace tastora::imf {

// A file descriptor that closes itself.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();

 private:
  int fd_ = -1;
};

// Where the engine and the program meet: a socket in a folder of the user's runtime folder that
// only the user can enter. The runtime folder itself is the user's alone on a systemd desktop, but
// nothing guarantees that elsewhere, so the folder is checked on both sides and the peer's user id
// on every connection.
std::string reportFolder(std::string_view runtimeDir);
std::string reportSocketPath(std::string_view runtimeDir);

// Creates the folder with mode 0700 when missing; a folder of ours with a wider mode is narrowed.
// The German reason when the runtime folder is unset or not absolute, or the folder is no folder
// (a link included) or belongs to someone else.
Result<std::string> prepareReportFolder(std::string_view runtimeDir);
// The same checks without creating or changing anything (the engine's side).
MaybeError checkReportFolder(std::string_view folder);

// The program's listening socket (non-blocking, close-on-exec); a stale socket left by a killed
// run is replaced.
Result<UniqueFd> listenReportSocket(std::string_view runtimeDir);
// Takes one waiting connection, non-blocking; an invalid descriptor when none waits or the peer is
// another user (that connection is closed at once).
UniqueFd acceptSameUser(int listening);
// Connects to the program's socket after checking the folder and the listener's user id;
// non-blocking afterwards. An invalid descriptor when the program is not there.
UniqueFd connectReportSocket(std::string_view runtimeDir);

bool peerIsSameUser(int fd);

}  // namespace tastora::imf
