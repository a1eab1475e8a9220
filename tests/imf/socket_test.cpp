#include "report_socket.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tastora::imf {
namespace {

namespace fs = std::filesystem;

// A runtime folder of the test's own, removed afterwards.
class ReportSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tastora-imf-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    runtime_ = pattern;
  }
  void TearDown() override { fs::remove_all(runtime_); }

  [[nodiscard]] mode_t modeOf(const std::string& path) const {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
  }

  std::string runtime_;
};

TEST_F(ReportSocketTest, FolderIsCreatedPrivateAndAWiderOneOfOursIsNarrowed) {
  auto folder = prepareReportFolder(runtime_);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(folder.value(), runtime_ + "/tastora");
  EXPECT_EQ(modeOf(folder.value()), 0700U);

  chmod(folder.value().c_str(), 0755);
  EXPECT_TRUE(checkReportFolder(folder.value()).has_value());
  ASSERT_TRUE(prepareReportFolder(runtime_));
  EXPECT_EQ(modeOf(folder.value()), 0700U);
}

TEST_F(ReportSocketTest, RefusesWhatIsNoPrivateFolder) {
  EXPECT_FALSE(prepareReportFolder(""));
  EXPECT_FALSE(prepareReportFolder("relative/run"));

  // A link planted where the folder goes could point anywhere, even at another user's folder.
  fs::create_directory(runtime_ + "/elsewhere");
  fs::create_directory_symlink(runtime_ + "/elsewhere", runtime_ + "/tastora");
  const auto linked = prepareReportFolder(runtime_);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error(), "„" + runtime_ + "/tastora“ ist kein Ordner.");
  EXPECT_TRUE(checkReportFolder(runtime_ + "/tastora").has_value());
  fs::remove(runtime_ + "/tastora");

  std::ofstream(runtime_ + "/tastora") << "x";
  EXPECT_FALSE(prepareReportFolder(runtime_));
}

TEST_F(ReportSocketTest, EngineReachesTheProgramOnlyWhileItListens) {
  EXPECT_FALSE(connectReportSocket(runtime_).valid());

  auto listening = listenReportSocket(runtime_);
  ASSERT_TRUE(listening) << listening.error();
  auto engine = connectReportSocket(runtime_);
  ASSERT_TRUE(engine.valid());
  auto program = acceptSameUser(listening.value().get());
  ASSERT_TRUE(program.valid());
  EXPECT_TRUE(peerIsSameUser(program.get()));

  ASSERT_EQ(send(engine.get(), "hi", 2, MSG_NOSIGNAL), 2);
  char buffer[2] = {};
  EXPECT_EQ(recv(program.get(), buffer, 2, 0), 2);
  // Nobody else is waiting.
  EXPECT_FALSE(acceptSameUser(listening.value().get()).valid());
}

TEST_F(ReportSocketTest, ASocketLeftByAKilledRunIsReplaced) {
  {
    auto first = listenReportSocket(runtime_);
    ASSERT_TRUE(first);
  }
  // The descriptor is gone but the file stays, as after a kill.
  ASSERT_TRUE(fs::exists(reportSocketPath(runtime_)));
  auto second = listenReportSocket(runtime_);
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(connectReportSocket(runtime_).valid());
}

TEST_F(ReportSocketTest, EngineDoesNotConnectThroughAFolderOpenToOthers) {
  auto listening = listenReportSocket(runtime_);
  ASSERT_TRUE(listening);
  chmod(reportFolder(runtime_).c_str(), 0777);
  EXPECT_FALSE(connectReportSocket(runtime_).valid());
}

}  // namespace
}  // namespace tastora::imf
