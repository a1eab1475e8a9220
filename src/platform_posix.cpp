#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

#include "platform.hpp"

namespace tastora::platform {

std::string_view name() { return "linux"; }

void addOverlayExStyle(std::uintptr_t) {}

bool hideNativeWindow(std::uintptr_t) { return false; }

bool placeNativeWindow(std::uintptr_t, int, int, int, int) { return false; }

bool capsLockOn() { return false; }

namespace {

std::string errnoText(int code) { return std::generic_category().message(code); }

// Overlapping saves from different threads must not share one temporary file.
std::filesystem::path temporaryBeside(const std::filesystem::path& target) {
  std::random_device random;
  const auto tag = (static_cast<unsigned long long>(random()) << 32) ^ random();
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", tag);
  auto name = target.filename().string();
  return target.parent_path() / ("." + name + suffix);
}

}  // namespace

MaybeError replaceFileDurably(const std::filesystem::path& target, std::string_view text) {
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temporary = temporaryBeside(target);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return errnoText(errno);
  }
  if (fd < 0) return errnoText(EEXIST);

  const auto fail = [&](int code) -> MaybeError {
    ::close(fd);
    ::unlink(temporary.c_str());
    return errnoText(code);
  };
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(temporary.c_str());
    return errnoText(code);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int code = errno;
    ::unlink(temporary.c_str());
    return errnoText(code);
  }
  // Makes the rename itself survive a power loss; a failure here does not undo the save.
  const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

}  // namespace tastora::platform
