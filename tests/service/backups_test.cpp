// Backups: the rotation over a sequence of dates, the folder as the page sees it through the
// commands, and files the store did not write or cannot read.

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "service_fixture.hpp"
#include "tastora/backups.hpp"

namespace tastora::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Time = sys_time<milliseconds>;

Time at(int y, unsigned m, unsigned d, int hour = 18) {
  return sys_days(year{y} / month{m} / day{d}) + hours(hour);
}

// "2026-12-12 daily" and the like, for a table that reads as dates.
std::string render(const BackupStamp& stamp) {
  const year_month_day date{floor<days>(stamp.madeAt)};
  std::ostringstream out;
  out << static_cast<int>(date.year()) << '-' << static_cast<unsigned>(date.month()) << '-'
      << static_cast<unsigned>(date.day()) << ' ' << backupKindId(stamp.kind);
  return out.str();
}

std::vector<std::string> kept(const std::vector<BackupStamp>& all) {
  const auto removed = backupsToRemove(all);
  std::vector<std::string> out;
  for (const auto& stamp : all) {
    if (std::find(removed.begin(), removed.end(), stamp.name) == removed.end()) {
      out.push_back(render(stamp));
    }
  }
  return out;
}

std::vector<BackupStamp> dailyFrom(Time first, int count, BackupKind kind = BackupKind::Daily) {
  std::vector<BackupStamp> out;
  for (int i = 0; i < count; ++i) {
    const Time madeAt = first + days(i);
    out.push_back({backupFileName(madeAt, kind), madeAt, kind});
  }
  return out;
}

TEST(BackupRotation, KeepsSevenDaysEightWeeksAndThreeBeforeAChange) {
  // Ten weeks of daily practice ending on Sunday 2026-12-13, with imports and a wipe in between.
  auto all = dailyFrom(at(2026, 10, 5), 70);
  for (int i : {10, 30, 50, 60}) {
    const Time madeAt = at(2026, 10, 5, 12) + days(i);
    const auto kind = i == 60 ? BackupKind::BeforeWipe : BackupKind::BeforeImport;
    all.push_back({backupFileName(madeAt, kind), madeAt, kind});
  }
  EXPECT_EQ(kept(all),
            (std::vector<std::string>{
                // the Sundays of weeks 3 to 9 back (weeks 1 and 2 hold the days)
                "2026-10-25 daily", "2026-11-1 daily", "2026-11-8 daily", "2026-11-15 daily",
                "2026-11-22 daily", "2026-11-29 daily", "2026-12-6 daily",
                // the last seven days
                "2026-12-7 daily", "2026-12-8 daily", "2026-12-9 daily", "2026-12-10 daily",
                "2026-12-11 daily", "2026-12-12 daily", "2026-12-13 daily",
                // the three newest made before an import or a wipe
                "2026-11-4 before-import", "2026-11-24 before-import", "2026-12-4 before-wipe"}));
}

TEST(BackupRotation, TableOfSmallerSequences) {
  struct Case {
    const char* name;
    std::vector<BackupStamp> backups;
    std::vector<std::string> expected;
  };
  auto sameDay = dailyFrom(at(2026, 12, 12, 9), 1);
  const Time later = at(2026, 12, 12, 21);
  sameDay.push_back({backupFileName(later, BackupKind::Quit), later, BackupKind::Quit});
  auto gap = dailyFrom(at(2025, 1, 6), 3);
  for (auto& stamp : dailyFrom(at(2026, 12, 7), 2)) gap.push_back(stamp);
  const std::vector<Case> cases{
      {"nothing", {}, {}},
      {"a day's newest routine backup wins over an earlier one", sameDay, {"2026-12-12 quit"}},
      {"a long break keeps the days before it",
       gap,
       {"2025-1-6 daily", "2025-1-7 daily", "2025-1-8 daily", "2026-12-7 daily",
        "2026-12-8 daily"}},
      {"before-change backups never push out routine ones",
       dailyFrom(at(2026, 12, 1), 2, BackupKind::BeforeImport),
       {"2026-12-1 before-import", "2026-12-2 before-import"}},
  };
  for (const auto& c : cases) EXPECT_EQ(kept(c.backups), c.expected) << c.name;
}

TEST(BackupNames, RoundTripAndForeignNamesAreNotBackups) {
  const Time madeAt = at(2026, 12, 12, 18) + minutes(4) + milliseconds(7);
  const auto name = backupFileName(madeAt, BackupKind::BeforeWipe);
  EXPECT_EQ(name, "tastora-sicherung-20261212-180400-007-vor-loeschen.json");
  const auto stamp = stampFromFileName(name);
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->madeAt, madeAt);
  EXPECT_EQ(stamp->kind, BackupKind::BeforeWipe);
  for (const char* foreign : {"alltag.json", "tastora-sicherung-20261312-180400-007-taeglich.json",
                              "tastora-sicherung-20261212-180400-007-anders.json",
                              "tastora-sicherung-20261212-180400-007-taeglich.json.tmp",
                              "../tastora-sicherung-20261212-180400-007-taeglich.json"}) {
    EXPECT_FALSE(stampFromFileName(foreign)) << foreign;
  }
}

const std::string kExport =
    R"({"format":"tastora-export","version":1,"dbVersion":3,"exportedAt":"2026-12-12T17:04:00.000Z",)"
    R"("settings":{},"progress":[{"layoutId":"de"}],"history":[{"t":1},{"t":2}],"alltag":[]})";

class Backups : public ServiceTest {
 protected:
  fs::path folder() { return dir.path() / "Sicherungen"; }

  // Hands the text over in slices of `size` bytes, as the page does, and waits for the write.
  std::string handOver(const std::string& text, const std::string& kind = "daily",
                       std::size_t size = 7) {
    const auto begun = service->dispatch("sicherung_begin", R"({"kind":")" + kind + R"("})");
    EXPECT_TRUE(begun.ok()) << begun.error();
    const std::string id = begun.value().substr(6, begun.value().size() - 7);
    for (std::size_t at = 0; at < text.size(); at += size) {
      nlohmann::json args{{"id", std::stoull(id)}, {"text", text.substr(at, size)}};
      const auto appended = service->dispatch("sicherung_append", args.dump());
      EXPECT_TRUE(appended.ok()) << appended.error();
    }
    const auto committed = service->dispatch("sicherung_commit", R"({"id":)" + id + "}");
    EXPECT_TRUE(committed.ok()) << committed.error();
    service->state()->backups->drain();
    const auto events = shell.events();
    return events.empty() ? std::string() : events.back();
  }
};

TEST_F(Backups, HandedOverInSlicesWrittenPrivatelyListedAndReadBack) {
  start();
  const auto event = handOver(kExport);
  EXPECT_NE(
      event.find(R"(main sicherung_fertig {"id":1,"ok":true,"backup":{"name":"tastora-sicherung-)"),
      std::string::npos)
      << event;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder())) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u) << "no temporary file left";
#ifndef _WIN32
  struct stat status {};
  ASSERT_EQ(::stat(files[0].c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u) << "readable by its owner only";
#endif

  const auto listed = service->dispatch("sicherung_list", "");
  ASSERT_TRUE(listed.ok());
  const auto list = nlohmann::json::parse(listed.value());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["runs"], 2);
  EXPECT_EQ(list[0]["layouts"], 1);
  EXPECT_EQ(list[0]["size"], kExport.size());
  EXPECT_EQ(list[0]["kind"], "daily");
  EXPECT_EQ(list[0]["damaged"], false);

  const auto read = service->dispatch(
      "sicherung_read", R"({"name":")" + list[0]["name"].get<std::string>() + R"("})");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value(), kExport);
}

TEST_F(Backups, DamagedAndForeignFilesAreListedAsDamagedOrNotAtAll) {
  start();
  fs::create_directories(folder());
  const std::string damaged = "tastora-sicherung-20261211-180000-000-taeglich.json";
  std::ofstream(folder() / damaged) << kExport.substr(0, 40);
  std::ofstream(folder() / "notizen.json") << kExport;
  const auto list = nlohmann::json::parse(service->dispatch("sicherung_list", "").value());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], damaged);
  EXPECT_EQ(list[0]["damaged"], true);
  EXPECT_EQ(service->dispatch("sicherung_read", R"({"name":")" + damaged + R"("})").error(),
            "Die Sicherung „" + damaged + "“ ist beschädigt.");
  EXPECT_EQ(service->dispatch("sicherung_read", R"({"name":"notizen.json"})").error(),
            "Keine Sicherung namens „notizen.json“.");
}

TEST_F(Backups, RefusedHandOversSayWhyInGerman) {
  start();
  struct Case {
    const char* command;
    const char* args;
    const char* error;
  };
  const std::vector<Case> cases{
      {"sicherung_begin", R"({"kind":"weekly"})",
       "Ungültiges Argument „kind“ für den Befehl sicherung_begin: muss „daily“, „quit“, "
       "„before-import“ oder „before-wipe“ sein"},
      {"sicherung_append", R"({"id":99,"text":"{"})", "Diese Sicherung ist nicht mehr offen."},
      {"sicherung_commit", R"({"id":"1"})",
       "Ungültiges Argument „id“ für den Befehl sicherung_commit: muss eine Zahl sein"},
      {"sicherung_read", R"({})",
       "Ungültiges Argument „name“ für den Befehl sicherung_read: muss ein Text sein"},
  };
  for (const auto& c : cases) {
    const auto result = service->dispatch(c.command, c.args);
    ASSERT_FALSE(result.ok()) << c.command;
    EXPECT_EQ(result.error(), c.error) << c.command;
  }
  EXPECT_NE(
      handOver("{\"format\":\"etwas anderes\"}")
          .find(
              R"("ok":false,"error":"Sicherung konnte nicht gespeichert werden: keine vollständige Export-Datei")"),
      std::string::npos);
  EXPECT_FALSE(fs::exists(folder()) && !fs::is_empty(folder()));
}

TEST_F(Backups, AnOversizedSliceDropsTheHandOver) {
  start();
  auto& backups = *service->state()->backups;
  const auto id = backups.begin(BackupKind::Daily);
  EXPECT_FALSE(backups.append(id, "{"));
  EXPECT_EQ(backups.append(id, std::string(BackupStore::kMaxSliceBytes + 1, ' ')),
            "Die Sicherung ist zu groß.");
  EXPECT_EQ(backups.commit(id), "Diese Sicherung ist nicht mehr offen.");
}

}  // namespace
}  // namespace tastora::testing
