#include <fcntl.h>
#include <sys/stat.h>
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

// A file the user made read-only stays as it is. The rename would replace it regardless, and for
// root the access check alone passes, so a file without any write bit counts as read-only.
bool isReadOnly(const std::filesystem::path& file, const struct stat& status) {
  constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
  return (status.st_mode & kAnyWrite) == 0 || ::access(file.c_str(), W_OK) != 0;
}

// Creates a new file beside the target under a name no other save uses; its descriptor, or the
// negated error number.
int createTemporaryBeside(const std::filesystem::path& target, mode_t mode,
                          std::filesystem::path& temporary) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary = temporaryBeside(target);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -errno;
  }
  return -EEXIST;
}

std::string unreadable(int code) { return "ist nicht lesbar (" + errnoText(code) + ")"; }

std::string tooLarge(std::size_t limit) {
  return "ist größer als " + std::to_string(limit / 1024) + " KiB";
}

}  // namespace

Result<std::optional<std::string>> readSmallRegularFile(const std::filesystem::path& path,
                                                        std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    if (errno == ELOOP) return Failure{"ist ein Verweis"};
    return Failure{unreadable(errno)};
  }
  const auto refuse = [fd](std::string reason) -> Result<std::optional<std::string>> {
    ::close(fd);
    return Failure{std::move(reason)};
  };
  // Judged on what was opened, not on the name, which may point elsewhere a moment later.
  struct stat status {};
  if (::fstat(fd, &status) != 0) return refuse(unreadable(errno));
  if (!S_ISREG(status.st_mode)) return refuse("ist keine gewöhnliche Datei");
  if (static_cast<std::uintmax_t>(status.st_size) > limit) return refuse(tooLarge(limit));
  std::string text(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t done = 0;
  for (;;) {
    if (done == text.size()) {
      // A file that grows while it is read must not grow the reader with it.
      if (text.size() > limit) return refuse(tooLarge(limit));
      text.resize(text.size() + 4096);
    }
    const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return refuse(unreadable(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (done > limit) return Failure{tooLarge(limit)};
  text.resize(done);
  return std::optional<std::string>(std::move(text));
}

MaybeError makePrivateFolder(const std::filesystem::path& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return errnoText(errno);
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) == 0) return std::nullopt;
  if (::chmod(folder.c_str(), status.st_mode & S_IRWXU) != 0) return errnoText(errno);
  return std::nullopt;
}

MaybeError replaceFileDurably(const std::filesystem::path& target, std::string_view text) {
  struct stat existing {};
  if (::stat(target.c_str(), &existing) != 0 && errno != ENOENT) return errnoText(errno);
  const bool replacing = S_ISREG(existing.st_mode);
  if (replacing && isReadOnly(target, existing)) return errnoText(EACCES);

  std::filesystem::path temporary;
  // The exclusion list and the consent are nobody else's business; an old file that others could
  // read is made private by this save.
  const int fd = createTemporaryBeside(target, 0600, temporary);
  if (fd < 0) return errnoText(-fd);

  const auto fail = [&](int code) -> MaybeError {
    ::close(fd);
    ::unlink(temporary.c_str());
    return errnoText(code);
  };
  if (replacing) {
    // Owner and group only change when the caller may set them (root, or a group of its own);
    // otherwise the new file keeps the caller's, as any editor's save would.
    // Its failure is therefore no error of the save.
    const int ownerKept = ::fchown(fd, existing.st_uid, existing.st_gid);
    static_cast<void>(ownerKept);
    if (::fchmod(fd, existing.st_mode & S_IRWXU) != 0) return fail(errno);
  }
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
