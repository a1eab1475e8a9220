/*
 * Keeps backups of the learner's export as JSON files in one folder. The page opens a backup with
 * begin and sends its text in slices through append. commit then hands the finished text to one
 * writer thread. write checks that the text is a complete export, stores it durably under a name
 * encoding time and kind, then deletes the files backupsToRemove picks. list parses file names
 * back into stamps and caches each file's counts by size and modification time; read serves only
 * names that parse as stamps.
 */
#include "tastora/backups.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>

#include "json_text.hpp"
#include "platform.hpp"
#include "tastora/shell_port.hpp"

namespace tastora {

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Time = std::chrono::sys_time<milliseconds>;

// Ties each kind to the id the page uses and the tag in its file names; lookups fall back to the
// first entry.
struct KindNames {
  BackupKind kind;
  std::string_view id;   // as the page names it
  std::string_view tag;  // in the file name, which the learner sees in the folder
};

constexpr std::array kKinds{
    KindNames{BackupKind::Daily, "daily", "taeglich"},
    KindNames{BackupKind::Quit, "quit", "beenden"},
    KindNames{BackupKind::BeforeImport, "before-import", "vor-import"},
    KindNames{BackupKind::BeforeWipe, "before-wipe", "vor-loeschen"},
};

constexpr std::string_view kPrefix = "tastora-sicherung-";
constexpr std::string_view kSuffix = ".json";
constexpr std::string_view kWriteFailed = "Sicherung konnte nicht gespeichert werden: ";

// Retention: seven distinct days and eight distinct weeks of routine backups, plus the three
// newest backups made before a change.
constexpr std::size_t kDaysKept = 7;
constexpr std::size_t kWeeksKept = 8;
constexpr std::size_t kBeforeChangeKept = 3;

// Daily and quit backups share the day and week rotation; all other kinds count together against
// kBeforeChangeKept.
bool isRoutine(BackupKind kind) { return kind == BackupKind::Daily || kind == BackupKind::Quit; }

// Weeks start on Monday; the first of January 1970 was a Thursday.
long long weekNumber(std::chrono::sys_days day) {
  // The shift puts day 0, a Thursday, at 3, in week 0. Day 4, the next Monday, gives 7 and so week
  // 1. Day -3, the Monday before, gives 0 and so week 0.
  const long long count = day.time_since_epoch().count() + 3;
  // Floor division for negative counts: -1 gives (-1 - 6) / 7 = -1, not 0.
  return count >= 0 ? count / 7 : (count - 6) / 7;
}

// UTC in the form YYYY-MM-DDTHH:MM:SS.mmmZ, as the page receives it in madeAt.
std::string isoTime(Time madeAt) {
  const auto day = std::chrono::floor<std::chrono::days>(madeAt);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss clock{madeAt - day};
  char text[32];
  std::snprintf(
      text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
      static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return text;
}

// What a backup's text holds, or why it is no complete export file.
Result<BackupEntry> inspect(std::string_view text) {
  // A parse failure yields a null document, so every member check below fails with the same
  // message.
  auto parsed = json_text::parseStrict(text);
  const auto& doc = parsed.ok() ? parsed.value() : nlohmann::json();
  const auto member = [&](const char* key) {
    return doc.is_object() && doc.contains(key) ? doc.at(key) : nlohmann::json();
  };
  if (member("format") != "tastora-export" || !member("history").is_array() ||
      !member("progress").is_array() || !member("settings").is_object()) {
    return Failure{"keine vollständige Export-Datei"};
  }
  BackupEntry entry;
  // runs and layouts are the item counts of the history and progress arrays.
  entry.runs = member("history").size();
  entry.layouts = member("progress").size();
  return entry;
}

Result<std::string> readWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Failure{"Sicherung nicht lesbar"};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return Failure{"Sicherung nicht lesbar"};
  return std::move(text).str();
}

// Fixed key order; commit parses this text again to embed the entry in its event.
std::string entryJson(const BackupEntry& entry) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["name"] = entry.stamp.name;
  out["madeAt"] = isoTime(entry.stamp.madeAt);
  out["kind"] = std::string(backupKindId(entry.stamp.kind));
  out["runs"] = entry.runs;
  out["layouts"] = entry.layouts;
  out["size"] = entry.size;
  out["damaged"] = entry.damaged;
  return json_text::dumpCompact(out);
}

}  // namespace

std::string_view backupKindId(BackupKind kind) {
  for (const auto& names : kKinds) {
    if (names.kind == kind) return names.id;
  }
  return kKinds.front().id;
}

std::optional<BackupKind> backupKindFromId(std::string_view id) {
  for (const auto& names : kKinds) {
    if (names.id == id) return names.kind;
  }
  return std::nullopt;
}

// The stamp part is fixed-width "YYYYMMDD-HHMMSS-mmm-" (20 characters for four-digit years), which
// stampFromFileName relies on. Kinds missing from kKinds get the first tag.
std::string backupFileName(Time madeAt, BackupKind kind) {
  const auto day = std::chrono::floor<std::chrono::days>(madeAt);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss clock{madeAt - day};
  std::string_view tag = kKinds.front().tag;
  for (const auto& names : kKinds) {
    if (names.kind == kind) tag = names.tag;
  }
  char stamp[40];
  std::snprintf(
      stamp, sizeof stamp, "%04d%02u%02u-%02d%02d%02d-%03d-", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
      static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return std::string(kPrefix) + stamp + std::string(tag) + std::string(kSuffix);
}

std::optional<BackupStamp> stampFromFileName(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
  const std::string middle(
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size()));
  // "YYYYMMDD-HHMMSS-mmm-" and the tag.
  constexpr std::size_t kStampLength = 20;
  // The tag must be at least one character, and the dashes must sit at positions 8, 15 and 19.
  if (middle.size() <= kStampLength || middle[8] != '-' || middle[15] != '-' || middle[19] != '-') {
    return std::nullopt;
  }
  // All other positions of the stamp must be digits, so the std::stoi calls below cannot throw.
  for (std::size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 16, 17, 18}) {
    if (middle[i] < '0' || middle[i] > '9') return std::nullopt;
  }
  const auto number = [&](std::size_t from, std::size_t length) {
    return std::stoi(middle.substr(from, length));
  };
  const std::chrono::year_month_day date{std::chrono::year(number(0, 4)),
                                         std::chrono::month(static_cast<unsigned>(number(4, 2))),
                                         std::chrono::day(static_cast<unsigned>(number(6, 2)))};
  // date.ok() rejects months like 13 or days like February 30; milliseconds need no check, as
  // three digits stay below 1000.
  if (!date.ok() || number(9, 2) > 23 || number(11, 2) > 59 || number(13, 2) > 59) {
    return std::nullopt;
  }
  // Only a tag equal to one of kKinds is accepted, so foreign files are neither listed nor
  // readable.
  const std::string_view tag = std::string_view(middle).substr(kStampLength);
  for (const auto& names : kKinds) {
    if (names.tag != tag) continue;
    const Time madeAt = std::chrono::sys_days(date) + std::chrono::hours(number(9, 2)) +
                        std::chrono::minutes(number(11, 2)) + std::chrono::seconds(number(13, 2)) +
                        milliseconds(number(16, 3));
    return BackupStamp{std::string(name), madeAt, names.kind};
  }
  return std::nullopt;
}

std::vector<std::string> backupsToRemove(std::vector<BackupStamp> backups) {
  // Newest first; equal times fall back to the name, descending, so the order is deterministic.
  std::sort(backups.begin(), backups.end(), [](const BackupStamp& a, const BackupStamp& b) {
    return a.madeAt != b.madeAt ? a.madeAt > b.madeAt : a.name > b.name;
  });
  std::set<std::chrono::sys_days> days;
  std::set<long long> weeks;
  std::size_t beforeChange = 0;
  std::vector<std::string> removed;
  for (const auto& backup : backups) {
    bool keep = false;
    if (isRoutine(backup.kind)) {
      const auto day = std::chrono::floor<std::chrono::days>(backup.madeAt);
      // Newest first, so the first backup met of a day or week is the one it keeps.
      const bool firstOfDay = days.insert(day).second;
      const bool firstOfWeek = weeks.insert(weekNumber(day)).second;
      // Of ten daily backups on ten days in a row, the seven newest days are kept. The older three
      // are kept only if each is the first one met in a week still within the eight counted. A
      // second backup of an already counted day is in the same week too, so it is removed.
      keep =
          (firstOfDay && days.size() <= kDaysKept) || (firstOfWeek && weeks.size() <= kWeeksKept);
    } else {
      // The three newest before-import and before-wipe backups together are kept, not three of
      // each kind.
      keep = beforeChange++ < kBeforeChangeKept;
    }
    if (!keep) removed.push_back(backup.name);
  }
  return removed;
}

BackupStore::BackupStore(fs::path folder, ShellPort& shell)
    : folder_(std::move(folder)), shell_(shell) {}

BackupStore::~BackupStore() { drain(); }

std::uint64_t BackupStore::begin(BackupKind kind) {
  MutexLock lock(mutex_);
  // A new begin replaces any open backup, so the earlier id is refused from then on.
  pending_ = Pending{nextId_++, kind, {}};
  return pending_->id;
}

MaybeError BackupStore::append(std::uint64_t id, std::string_view slice) {
  MutexLock lock(mutex_);
  if (!pending_ || pending_->id != id) return std::string("Diese Sicherung ist nicht mehr offen.");
  if (slice.size() > kMaxSliceBytes || pending_->text.size() + slice.size() > kMaxBytes) {
    // An oversized backup is dropped entirely, so later appends and the commit for its id fail as
    // "not open".
    pending_.reset();
    return std::string("Die Sicherung ist zu groß.");
  }
  pending_->text.append(slice);
  return std::nullopt;
}

MaybeError BackupStore::commit(std::uint64_t id) {
  Pending done;
  {
    MutexLock lock(mutex_);
    if (!pending_ || pending_->id != id) {
      return std::string("Diese Sicherung ist nicht mehr offen.");
    }
    // Moved out under mutex_ so a new begin need not wait for the disk write.
    done = std::move(*pending_);
    pending_.reset();
  }
  // Held while joining, so commits run one after another and a commit blocks until the previous
  // write has ended.
  MutexLock lock(writerMutex_);
  // One write at a time: a new one waits for the one before, which keeps rotation simple.
  if (writer_.joinable()) writer_.join();
  // The thread reports to the page's "main" window as "sicherung_fertig", with the id and either
  // the new entry or the error. The destructor drains it before the store goes.
  writer_ = std::thread([this, done = std::move(done)] {
    const auto now = std::chrono::floor<milliseconds>(std::chrono::system_clock::now());
    const auto written = write(done.text, done.kind, now);
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = done.id;
    if (written.ok()) {
      out["ok"] = true;
      out["backup"] = nlohmann::ordered_json::parse(entryJson(written.value()));
    } else {
      out["ok"] = false;
      out["error"] = written.error();
    }
    shell_.emitEvent("main", "sicherung_fertig", json_text::dumpCompact(out));
  });
  return std::nullopt;
}

void BackupStore::drain() {
  MutexLock lock(writerMutex_);
  if (writer_.joinable()) writer_.join();
}

Result<BackupEntry> BackupStore::write(std::string_view text, BackupKind kind, Time madeAt) {
  // The text is checked before the folder is touched, so an incomplete export is never stored.
  auto checked = inspect(text);
  if (!checked.ok()) return Failure{std::string(kWriteFailed) + checked.error()};
  std::error_code error;
  fs::create_directories(folder_, error);
  if (error) return Failure{std::string(kWriteFailed) + error.message()};
  BackupEntry entry = std::move(checked).value();
  entry.stamp = BackupStamp{backupFileName(madeAt, kind), madeAt, kind};
  entry.size = text.size();
  if (auto failed = platform::replaceFileDurably(folder_ / entry.stamp.name, text)) {
    return Failure{std::string(kWriteFailed) + *failed};
  }
  // Only after a backup is safely on the disk may older ones go.
  std::vector<BackupStamp> stamps;
  // The listing includes the new file, which as the newest is counted first by the rotation.
  for (const auto& listed : list()) stamps.push_back(listed.stamp);
  for (const auto& name : backupsToRemove(std::move(stamps))) fs::remove(folder_ / name, error);
  return entry;
}

std::vector<BackupEntry> BackupStore::list() {
  std::vector<BackupEntry> entries;
  std::error_code error;
  // A missing or unreadable folder ends the loop, giving an empty list.
  for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    auto stamp = stampFromFileName(it->path().filename().string());
    if (!stamp || !it->is_regular_file(error)) continue;
    const auto size = it->file_size(error);
    const auto modified = it->last_write_time(error);
    {
      MutexLock lock(mutex_);
      const auto cached = std::find_if(cache_.begin(), cache_.end(),
                                       [&](const auto& item) { return item.first == stamp->name; });
      // A file with unchanged size and modification time is not read again.
      if (cached != cache_.end() && cached->second.size == size &&
          cached->second.modified == modified) {
        entries.push_back(cached->second.entry);
        continue;
      }
    }
    BackupEntry entry;
    auto text = readWhole(it->path());
    // Unreadable or incomplete files are still listed, marked damaged.
    if (auto inspected = text.ok() ? inspect(text.value()) : Result<BackupEntry>(Failure{""});
        inspected.ok()) {
      entry = std::move(inspected).value();
    } else {
      entry.damaged = true;
    }
    entry.stamp = std::move(*stamp);
    entry.size = size;
    MutexLock lock(mutex_);
    // Any older cache item for this name is replaced, so each name appears once.
    std::erase_if(cache_, [&](const auto& item) { return item.first == entry.stamp.name; });
    cache_.emplace_back(entry.stamp.name, Cached{size, modified, entry});
    entries.push_back(std::move(entry));
  }
  // Newest first, as the page lists them.
  std::sort(entries.begin(), entries.end(), [](const BackupEntry& a, const BackupEntry& b) {
    return a.stamp.madeAt > b.stamp.madeAt;
  });
  return entries;
}

Result<std::string> BackupStore::read(std::string_view name) const {
  // Only the names this store gives out: no path leaves the folder.
  if (!stampFromFileName(name))
    return Failure{"Keine Sicherung namens „" + std::string(name) + "“."};
  auto text = readWhole(folder_ / std::string(name));
  if (!text.ok()) return Failure{"Die Sicherung „" + std::string(name) + "“ ist nicht lesbar."};
  // A damaged file is refused rather than handed to the page.
  if (!inspect(text.value()).ok()) {
    return Failure{"Die Sicherung „" + std::string(name) + "“ ist beschädigt."};
  }
  return text;
}

std::string backupEntryJson(const BackupEntry& entry) { return entryJson(entry); }

}  // namespace tastora
