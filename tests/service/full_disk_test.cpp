// A configuration change on a full disk. The folder lives on a tmpfs of its own that the test fills
// to the last page, so the save meets the kernel's own "no space left" in the middle of writing.

#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "service_fixture.hpp"

namespace tastora::testing {
namespace {

namespace fs = std::filesystem;

class FullDisk : public ServiceTest {
 protected:
  void SetUp() override {
    disk = dir.path() / "disk";
    fs::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
      GTEST_SKIP() << "no tmpfs of its own can be mounted here (needs root): "
                   << std::strerror(errno);
    }
    mounted = true;
    shell.configDir = disk / "tastora";
  }

  void TearDown() override {
    ServiceTest::TearDown();
    if (mounted) ::umount2(disk.c_str(), MNT_DETACH);
  }

  // Writes ballast until the kernel refuses another byte.
  void fill() {
    std::ofstream ballast(disk / "ballast", std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0;
         i < 64 && ballast.write(block.data(), static_cast<std::streamsize>(block.size())); ++i)
      ballast.flush();
    ballast.close();
    std::ofstream probe(disk / "probe", std::ios::binary);
    probe << 'x';
    probe.flush();
    ASSERT_FALSE(probe.good() && fs::file_size(disk / "probe") == 1) << "the disk is not full";
  }

  void freeSpace() {
    fs::remove(disk / "ballast");
    fs::remove(disk / "probe");
  }

  std::vector<std::string> folderEntries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(disk / "tastora")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  fs::path disk;
  bool mounted = false;
};

TEST_F(FullDisk, ChangeFailsInGermanKeepsTheOldFileInForceAndSucceedsOnceThereIsRoom) {
  const fs::path file = disk / "tastora" / "alltag.json";
  ASSERT_FALSE(saveConfig(file, consenting()));
  start();
  ASSERT_EQ(service->state()->configPath, file);
  ASSERT_EQ(current(), consenting());
  const std::string before = readText(file);
  fill();

  Config next = consenting();
  next.hints = HintMode::Off;
  next.excluded = {"notizen.exe"};
  const auto failed = service->applyConfig(next);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Einstellungen konnten nicht gespeichert werden: " +
                                std::make_error_code(std::errc::no_space_on_device).message());
  EXPECT_EQ(readText(file), before);
  EXPECT_EQ(loadConfig(file), consenting());
  EXPECT_EQ(current(), consenting()) << "the old configuration stays in force";
  EXPECT_EQ(shared().excluded(), consenting().excluded);
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"alltag.json"}) << "no temporary file left";

  freeSpace();
  ASSERT_TRUE(service->applyConfig(next).ok());
  EXPECT_EQ(loadConfig(file), next);
  EXPECT_EQ(current(), next);
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"alltag.json"});
}

TEST_F(FullDisk, BackupFailsInGermanAndKeepsTheOlderOnes) {
  start();
  auto& backups = *service->state()->backups;
  const std::string small =
      R"({"format":"tastora-export","version":1,"settings":{},"progress":[],"history":[{}]})";
  const auto madeAt =
      std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
  const auto first = backups.write(small, BackupKind::Daily, madeAt);
  ASSERT_TRUE(first.ok()) << first.error();
  fill();

  const std::string year =
      R"({"format":"tastora-export","version":1,"settings":{},"progress":[],"history":[)" +
      std::string(200000, ' ') + "{}]}";
  const auto failed = backups.write(year, BackupKind::Quit, madeAt + std::chrono::hours(1));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Sicherung konnte nicht gespeichert werden: " +
                                std::make_error_code(std::errc::no_space_on_device).message());
  const auto listed = backups.list();
  ASSERT_EQ(listed.size(), 1u) << "the older backup stays, no temporary file is listed";
  EXPECT_EQ(listed[0].stamp.name, first.value().stamp.name);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(backups.folder())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{first.value().stamp.name});
}

}  // namespace
}  // namespace tastora::testing
