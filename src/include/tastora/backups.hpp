#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tastora/mutex.hpp"
#include "tastora/result.hpp"

namespace tastora {

class ShellPort;

// Why a backup was made. Routine backups (daily, at quit) and the ones made just before an import
// or a wipe are kept by different rules: the latter must survive any amount of later practice.
enum class BackupKind { Daily, Quit, BeforeImport, BeforeWipe };

std::string_view backupKindId(BackupKind kind);  // "daily", "quit", "before-import", "before-wipe"
std::optional<BackupKind> backupKindFromId(std::string_view id);

struct BackupStamp {
  std::string name;
  std::chrono::sys_time<std::chrono::milliseconds> madeAt;
  BackupKind kind = BackupKind::Daily;
};

// The file name of a backup made at that time, and the stamp read back from such a name (none for
// any other file, so that foreign files in the folder are never listed, read or removed).
std::string backupFileName(std::chrono::sys_time<std::chrono::milliseconds> madeAt,
                           BackupKind kind);
std::optional<BackupStamp> stampFromFileName(std::string_view name);

// The backups to remove so that what stays is: the newest routine backup of each of the last 7
// days that have one, the newest of each of the last 8 weeks (Monday to Sunday) that have one, and
// the last 3 made before an import or a wipe. Days and weeks count in UTC. Counting only days that
// have a backup means a long break from practice never empties the folder.
std::vector<std::string> backupsToRemove(std::vector<BackupStamp> backups);

struct BackupEntry {
  BackupStamp stamp;
  std::uintmax_t size = 0;
  std::size_t runs = 0;
  std::size_t layouts = 0;
  // Unreadable, or not a complete export file: listed so that the learner sees it, never offered.
  bool damaged = false;
};

// The entry as the page reads it: name, madeAt (UTC, ISO 8601), kind, runs, layouts, size, damaged.
std::string backupEntryJson(const BackupEntry& entry);

// The "Sicherungen" folder: backups handed over by the page in slices, checked and written on a
// thread of their own, rotated after each successful write. Announces the outcome of each write
// as the event "sicherung_fertig" to the main window.
class BackupStore {
 public:
  // The most one backup may hold: several years of daily practice fit.
  static constexpr std::size_t kMaxBytes = 256u << 20;
  // The most one slice may carry; the page sends far smaller ones.
  static constexpr std::size_t kMaxSliceBytes = 4u << 20;

  BackupStore(std::filesystem::path folder, ShellPort& shell);
  ~BackupStore();
  BackupStore(const BackupStore&) = delete;
  BackupStore& operator=(const BackupStore&) = delete;

  const std::filesystem::path& folder() const { return folder_; }

  // Starts a new hand-over (dropping an unfinished one) and returns its number.
  std::uint64_t begin(BackupKind kind) TASTORA_EXCLUDES(mutex_);
  MaybeError append(std::uint64_t id, std::string_view slice) TASTORA_EXCLUDES(mutex_);
  // Hands the assembled text to the writer thread and returns at once.
  MaybeError commit(std::uint64_t id) TASTORA_EXCLUDES(mutex_);
  // Waits until the writer thread is done (tests, and the end of the program).
  void drain() TASTORA_EXCLUDES(mutex_);

  // Every backup in the folder, newest first.
  std::vector<BackupEntry> list() TASTORA_EXCLUDES(mutex_);
  Result<std::string> read(std::string_view name) const;

  // The write itself: checks the text, replaces the file durably, rotates. Public for the tests
  // that need it without the thread.
  Result<BackupEntry> write(std::string_view text, BackupKind kind,
                            std::chrono::sys_time<std::chrono::milliseconds> madeAt)
      TASTORA_EXCLUDES(mutex_);

 private:
  struct Pending {
    std::uint64_t id = 0;
    BackupKind kind = BackupKind::Daily;
    std::string text;
  };
  struct Cached {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    BackupEntry entry;
  };

  const std::filesystem::path folder_;
  ShellPort& shell_;
  Mutex mutex_;
  std::uint64_t nextId_ TASTORA_GUARDED_BY(mutex_) = 1;
  std::optional<Pending> pending_ TASTORA_GUARDED_BY(mutex_);
  // Reading a year's backup takes a while: each file is checked once per size and time.
  std::vector<std::pair<std::string, Cached>> cache_ TASTORA_GUARDED_BY(mutex_);
  Mutex writerMutex_;
  std::thread writer_ TASTORA_GUARDED_BY(writerMutex_);
};

}  // namespace tastora
