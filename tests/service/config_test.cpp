#include "tastora/config.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fakes.hpp"

namespace tastora {
namespace {

using testing::readText;
using testing::TempDir;
using testing::writeText;

Config with(void (*change)(Config&)) {
  Config config = defaultConfig();
  change(config);
  return config;
}

using namespace std::string_literals;
using namespace std::string_view_literals;

struct ParseCase {
  const char* name;
  std::string_view text;
  std::optional<Config> expected;  // nullopt: rejected
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ConfigParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ConfigParse, DecodesOrRejects) {
  const auto& c = GetParam();
  const auto result = parseConfig(c.text);
  if (c.expected) {
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), *c.expected);
  } else {
    EXPECT_FALSE(result.ok()) << configToJson(result.value());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigParse,
    ::testing::Values(
        ParseCase{"EmptyObjectGivesDefaults", "{}", defaultConfig()},
        ParseCase{"OnlyConsentDefaultsTheRest", R"({"consent":true})",
                  with([](Config& c) { c.consent = true; })},
        ParseCase{"AllKeysInAnyOrder",
                  R"({"autostart":true,"excluded":["a.exe"],"hints":"off","paused":true,
                      "consentAt":"2024-05-01T10:00:00.000Z","consent":true})",
                  with([](Config& c) {
                    c = Config{true, "2024-05-01T10:00:00.000Z", true, HintMode::Off, {"a.exe"},
                               true};
                  })},
        ParseCase{"UnknownKeysSkipped", R"({"hints":"every","farbe":{"x":[1,2]},"v":3})",
                  with([](Config& c) { c.hints = HintMode::Every; })},
        ParseCase{"EmptyExcludedStaysEmpty", R"({"excluded":[]})",
                  with([](Config& c) { c.excluded.clear(); })},
        ParseCase{"ConsentAtNull", R"({"consentAt":null})", defaultConfig()},
        ParseCase{"WhiteSpaceAroundAllowed", " \n\t{\"paused\":true}\r\n ",
                  with([](Config& c) { c.paused = true; })},
        ParseCase{"DuplicateKey", R"({"consent":true,"consent":false})", std::nullopt},
        ParseCase{"DuplicateKeyInsideUnknownValue", R"({"x":{"a":1,"a":2}})", std::nullopt},
        ParseCase{"SameKeyInSiblingObjectsIsFine", R"({"x":{"a":1},"y":{"a":2}})", defaultConfig()},
        ParseCase{"ConsentAsString", R"({"consent":"true"})", std::nullopt},
        ParseCase{"ConsentAsNumber", R"({"consent":1})", std::nullopt},
        ParseCase{"ConsentNull", R"({"consent":null})", std::nullopt},
        ParseCase{"ConsentAtNumber", R"({"consentAt":5})", std::nullopt},
        ParseCase{"HintsUnknown", R"({"hints":"sometimes"})", std::nullopt},
        ParseCase{"HintsWrongCase", R"({"hints":"perminute"})", std::nullopt},
        ParseCase{"HintsNotString", R"({"hints":1})", std::nullopt},
        ParseCase{"ExcludedNotArray", R"({"excluded":"keepass.exe"})", std::nullopt},
        ParseCase{"ExcludedWithNumber", R"({"excluded":["a.exe",2]})", std::nullopt},
        ParseCase{"AutostartNull", R"({"autostart":null})", std::nullopt},
        ParseCase{"TrailingText", R"({"consent":true} x)", std::nullopt},
        // The JSON library on its own stops reading at a NUL byte.
        ParseCase{"TextAfterNulByte", "{\"hints\":\"off\"}\0garbage"sv, std::nullopt},
        ParseCase{"NulByteAfterObject", "{\"hints\":\"off\"}\0"sv, std::nullopt},
        ParseCase{"NulByteInsideString", "{\"consentAt\":\"a\0b\"}"sv, std::nullopt},
        ParseCase{"SecondObject", R"({} {})", std::nullopt},
        ParseCase{"NotAnObject", R"([true])", std::nullopt}, ParseCase{"Empty", "", std::nullopt},
        ParseCase{"Truncated", R"({"consent":tr)", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigText, FileTextIsIndentedInKeyOrderWithoutFinalLineBreak) {
  Config config{true, "2024-05-01T10:00:00.000Z", false, HintMode::Every, {"a.exe", "b c.exe"},
                true};
  EXPECT_EQ(configToFileText(config),
            "{\n"
            "  \"consent\": true,\n"
            "  \"consentAt\": \"2024-05-01T10:00:00.000Z\",\n"
            "  \"paused\": false,\n"
            "  \"hints\": \"every\",\n"
            "  \"excluded\": [\n"
            "    \"a.exe\",\n"
            "    \"b c.exe\"\n"
            "  ],\n"
            "  \"autostart\": true\n"
            "}");
  config.excluded.clear();
  config.consentAt.reset();
  EXPECT_NE(configToFileText(config).find("\"consentAt\": null,"), std::string::npos);
  EXPECT_NE(configToFileText(config).find("\"excluded\": [],"), std::string::npos);
}

TEST(ConfigText, CompactTextKeepsKeyOrderAndUtf8) {
  Config config = defaultConfig();
  config.excluded = {"übersetzer.exe"};
  EXPECT_EQ(configToJson(config),
            R"({"consent":false,"consentAt":null,"paused":false,"hints":"perMinute",)"
            R"("excluded":["übersetzer.exe"],"autostart":false})");
}

TEST(ConfigText, DefaultsHoldTheTwelveExclusionsInOrder) {
  const Config config = defaultConfig();
  EXPECT_FALSE(config.consent);
  EXPECT_FALSE(config.consentAt);
  EXPECT_FALSE(config.paused);
  EXPECT_EQ(config.hints, HintMode::PerMinute);
  EXPECT_FALSE(config.autostart);
  EXPECT_EQ(config.excluded,
            (std::vector<std::string>{"keepass.exe", "keepassxc.exe", "bitwarden.exe",
                                      "1password.exe", "enpass.exe", "dashlane.exe", "nordpass.exe",
                                      "proton pass.exe", "roboform.exe", "starmoney.exe",
                                      "banking4.exe", "moneymoney.exe"}));
}

TEST(ConfigFile, RoundTripsThroughSaveAndLoad) {
  TempDir dir("roundtrip");
  const auto file = dir.path() / "nested" / "deeper" / "alltag.json";
  const Config config{true, "2024-05-01T10:00:00.000Z", true, HintMode::Off, {"ä ö.exe"}, true};
  ASSERT_FALSE(saveConfig(file, config));
  EXPECT_EQ(loadConfig(file), config);
}

TEST(ConfigFile, LoadFallsBackToDefaultsAndLeavesTheFileAlone) {
  TempDir dir("load");
  const auto file = dir.path() / "alltag.json";
  EXPECT_EQ(loadConfig(file), defaultConfig()) << "missing file";
  for (const std::string& broken : std::vector<std::string>{
           R"({"consent":true,"hints":"immer"})", R"({"consent":true} })", "{\"consent\":true",
           R"({"consent":true,"consent":true})", "", "{\"consent\":true}\0{}"s}) {
    writeText(file, broken);
    EXPECT_EQ(loadConfig(file), defaultConfig()) << broken;
    EXPECT_EQ(readText(file), broken);
  }
  EXPECT_EQ(loadConfig(dir.path()), defaultConfig()) << "a folder in place of the file";
}

TEST(ConfigFile, SavingTwiceWritesTheSameText) {
  TempDir dir("twice");
  const auto file = dir.path() / "alltag.json";
  const Config config{true, std::nullopt, false, HintMode::Every, {"x.exe"}, false};
  ASSERT_FALSE(saveConfig(file, config));
  const auto first = readText(file);
  ASSERT_FALSE(saveConfig(file, config));
  EXPECT_EQ(readText(file), first);
  EXPECT_EQ(first, configToFileText(config));
}

// The file is replaced as a whole: a shorter text leaves no tail of the longer one, and no
// temporary file stays behind after a save, successful or not.
TEST(ConfigFile, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  TempDir dir("replace");
  const auto file = dir.path() / "alltag.json";
  ASSERT_FALSE(saveConfig(file, defaultConfig()));
  Config shorter = defaultConfig();
  shorter.excluded.clear();
  ASSERT_FALSE(saveConfig(file, shorter));
  EXPECT_EQ(readText(file), configToFileText(shorter));

  const auto blocked = dir.path() / "blocked";
  std::filesystem::create_directories(blocked / "alltag.json");  // a folder where the file goes
  const auto error = saveConfig(blocked / "alltag.json", shorter);
  EXPECT_TRUE(error);
  const auto count = [](const std::filesystem::path& folder) {
    return std::distance(std::filesystem::directory_iterator(folder),
                         std::filesystem::directory_iterator());
  };
  EXPECT_EQ(count(dir.path()), 2) << "only alltag.json and the blocked folder";
  EXPECT_EQ(count(blocked), 1);
}

TEST(ConfigFile, SaveReportsAFolderThatCannotBeCreated) {
  TempDir dir("nofolder");
  writeText(dir.path() / "plain", "not a folder");
  const auto error = saveConfig(dir.path() / "plain" / "alltag.json", defaultConfig());
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->empty());
}

namespace fs = std::filesystem;

// A killed or failed save must leave no temporary file behind.
std::vector<std::string> temporaryFiles(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const auto name = entry.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) found.push_back(name);
  }
  return found;
}

// A user who keeps alltag.json elsewhere and links it into place keeps the link; the file at the
// end of the chain is what changes.
TEST(ConfigFile, SaveThroughALinkReplacesTheLinkedFileAndKeepsTheLink) {
  struct Case {
    const char* name;
    // Makes the link(s) at `link` and returns the file at the end of the chain.
    fs::path (*arrange)(const fs::path& dir, const fs::path& link);
  };
  const Case cases[] = {
      {"relative",
       [](const fs::path& dir, const fs::path& link) {
         fs::create_directories(dir / "sync");
         fs::create_symlink("sync/alltag.json", link);
         return dir / "sync" / "alltag.json";
       }},
      {"absolute",
       [](const fs::path& dir, const fs::path& link) {
         fs::create_directories(dir / "elsewhere");
         fs::create_symlink(dir / "elsewhere" / "echt.json", link);
         return dir / "elsewhere" / "echt.json";
       }},
      {"chain of two",
       [](const fs::path& dir, const fs::path& link) {
         fs::create_directories(dir / "a" / "b");
         fs::create_symlink("b/final.json", dir / "a" / "middle.json");
         fs::create_symlink("a/middle.json", link);
         return dir / "a" / "b" / "final.json";
       }},
  };
  for (const auto& c : cases) {
    TempDir dir("link");
    const auto link = dir.path() / "alltag.json";
    const auto target = c.arrange(dir.path(), link);
    const auto linkText = fs::read_symlink(link);
    for (const bool targetExists : {false, true}) {
      Config config = defaultConfig();
      config.paused = targetExists;
      ASSERT_FALSE(saveConfig(link, config)) << c.name;
      EXPECT_TRUE(fs::is_symlink(link)) << c.name;
      EXPECT_EQ(fs::read_symlink(link), linkText) << c.name;
      EXPECT_EQ(readText(target), configToFileText(config)) << c.name;
      EXPECT_EQ(loadConfig(link), config) << c.name;
      EXPECT_EQ(temporaryFiles(target.parent_path()), std::vector<std::string>{}) << c.name;
      EXPECT_EQ(temporaryFiles(dir.path()), std::vector<std::string>{}) << c.name;
    }
  }
}

// File modes, links and FIFOs are POSIX's; the Windows build keeps the configuration in the user's
// own profile folder, whose access list already keeps other users out.
#ifndef _WIN32
// The consent and the exclusion list are nobody else's business: every save leaves the file
// readable by its owner only and closes its folder, also where an older version left them open.
// A write-only file stays as the user made it.
TEST(ConfigFile, SaveMakesTheFileAndItsFolderPrivate) {
  TempDir dir("mode");
  const auto folder = dir.path() / "tastora";
  const auto file = folder / "alltag.json";
  ASSERT_FALSE(saveConfig(file, defaultConfig()));
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms(0700));
  const std::pair<fs::perms, fs::perms> cases[] = {
      {fs::perms(0644), fs::perms(0600)}, {fs::perms(0640), fs::perms(0600)},
      {fs::perms(0666), fs::perms(0600)}, {fs::perms(0600), fs::perms(0600)},
      {fs::perms(0200), fs::perms(0200)},
  };
  for (const auto& [before, after] : cases) {
    fs::permissions(file, before);
    fs::permissions(folder, fs::perms(0755));
    Config changed = defaultConfig();
    changed.hints = HintMode::Off;
    ASSERT_FALSE(saveConfig(file, changed)) << static_cast<int>(before);
    EXPECT_EQ(fs::status(file).permissions(), after) << static_cast<int>(before);
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms(0700)) << static_cast<int>(before);
    fs::permissions(file, fs::perms::owner_all);
    EXPECT_EQ(loadConfig(file), changed);
  }
}

// A dangling link may name folders that do not exist; the save does not create them.
TEST(ConfigFile, SaveFollowsNoLinkIntoNewFolders) {
  TempDir dir("dangling");
  const auto link = dir.path() / "alltag.json";
  fs::create_symlink(dir.path() / "deep" / "er" / "new.json", link);
  const auto error = saveConfig(link, defaultConfig());
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, std::make_error_code(std::errc::no_such_file_or_directory).message());
  EXPECT_FALSE(fs::exists(dir.path() / "deep"));
  EXPECT_TRUE(fs::is_symlink(link));

  // Into a folder that is there, the link still leads: the file is made where it points.
  fs::create_directory(dir.path() / "sync");
  fs::remove(link);
  fs::create_symlink("sync/neu.json", link);
  ASSERT_FALSE(saveConfig(link, defaultConfig()));
  EXPECT_EQ(loadConfig(link), defaultConfig());
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "sync" / "neu.json"));
}

// Whatever sits in place of alltag.json, the start reads at most a small regular file inside the
// configuration folder and never waits: anything else gives the defaults and says why.
TEST(ConfigFile, ReadingRefusesWhatIsNoSmallRegularFileInItsFolder) {
  TempDir dir("refuse");
  TempDir outside("outside");
  const Config stored = with([](Config& c) { c.hints = HintMode::Every; });
  ASSERT_FALSE(saveConfig(outside.path() / "alltag.json", stored));
  ASSERT_FALSE(saveConfig(dir.path() / "sync" / "alltag.json", stored));
  struct Case {
    const char* name;
    void (*arrange)(const fs::path& dir, const fs::path& outside, const fs::path& file);
    const char* refused;  // nullptr: read as usual
  };
  const Case cases[] = {
      {"link to /dev/zero",
       [](const fs::path&, const fs::path&, const fs::path& file) {
         fs::create_symlink("/dev/zero", file);
       },
       "ist ein Verweis aus dem Konfigurationsordner hinaus"},
      {"link out of the folder",
       [](const fs::path&, const fs::path& out, const fs::path& file) {
         fs::create_symlink(out / "alltag.json", file);
       },
       "ist ein Verweis aus dem Konfigurationsordner hinaus"},
      {"link to a device inside the folder",
       [](const fs::path& d, const fs::path&, const fs::path& file) {
         fs::create_symlink("/dev/zero", d / "null");
         fs::create_symlink("null", file);
       },
       "ist ein Verweis aus dem Konfigurationsordner hinaus"},
      {"FIFO",
       [](const fs::path&, const fs::path&, const fs::path& file) {
         ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
       },
       "ist keine gewöhnliche Datei"},
      {"folder",
       [](const fs::path&, const fs::path&, const fs::path& file) { fs::create_directory(file); },
       "ist keine gewöhnliche Datei"},
      {"3 GB sparse file",
       [](const fs::path&, const fs::path&, const fs::path& file) {
         writeText(file, "{}");
         fs::resize_file(file, std::uintmax_t{3} << 30);
       },
       "ist größer als 1024 KiB"},
      {"one byte over 1 MiB",
       [](const fs::path&, const fs::path&, const fs::path& file) {
         writeText(file, R"({"hints":"every"})" + std::string(kMaxConfigFileBytes - 16, ' '));
       },
       "ist größer als 1024 KiB"},
      {"exactly 1 MiB",
       [](const fs::path&, const fs::path&, const fs::path& file) {
         writeText(file, R"({"hints":"every"})" + std::string(kMaxConfigFileBytes - 17, ' '));
       },
       nullptr},
      {"link inside the folder",
       [](const fs::path&, const fs::path&, const fs::path& file) {
         fs::create_symlink("sync/alltag.json", file);
       },
       nullptr},
  };
  for (const Case& c : cases) {
    const auto file = dir.path() / "alltag.json";
    std::error_code ignored;
    fs::remove_all(file, ignored);
    fs::remove(dir.path() / "null", ignored);
    c.arrange(dir.path(), outside.path(), file);
    const LoadedConfig loaded = readConfigFile(file);
    if (c.refused) {
      EXPECT_EQ(loaded.config, defaultConfig()) << c.name;
      EXPECT_EQ(loaded.refused, std::optional<std::string>(c.refused)) << c.name;
    } else {
      EXPECT_EQ(loaded.config, stored) << c.name;
      EXPECT_EQ(loaded.refused, std::nullopt) << c.name;
    }
  }
}
#endif

// Write protection is the user's word that the file stays as it is, also for root, who could
// write it anyway.
TEST(ConfigFile, SaveRefusesAReadOnlyFileAndLeavesItAlone) {
  TempDir dir("readonly");
  const auto file = dir.path() / "alltag.json";
  const std::string before = R"({"consent":false})";
  for (const auto mode : {fs::perms(0444), fs::perms(0400), fs::perms(0)}) {
    writeText(file, before);
    fs::permissions(file, mode);
    const auto error = saveConfig(file, defaultConfig());
    ASSERT_TRUE(error) << static_cast<int>(mode);
    EXPECT_EQ(*error, std::make_error_code(std::errc::permission_denied).message());
    EXPECT_EQ(fs::status(file).permissions(), mode);
    fs::permissions(file, fs::perms::owner_all);
    EXPECT_EQ(readText(file), before);
    EXPECT_EQ(temporaryFiles(dir.path()), std::vector<std::string>{});
  }
}

TEST(ConfigFile, InterruptedSavesAreRemovedButNothingElse) {
  TempDir dir("leftover");
  const auto link = dir.path() / "alltag.json";
  fs::create_directories(dir.path() / "sync");
  fs::create_symlink("sync/echt.json", link);
  const std::vector<fs::path> leftovers{
      dir.path() / ".alltag.json.0123456789abcdef.tmp",
      dir.path() / "sync" / ".echt.json.fedcba9876543210.tmp",
  };
  const std::vector<fs::path> kept{
      dir.path() / ".alltag.json.0123456789abcdeg.tmp",   // not a save's tag
      dir.path() / ".alltag.json.0123456789abcdef.tmp~",  // not its ending
      dir.path() / ".alltag.json.012345.tmp",
      dir.path() / ".andere.json.0123456789abcdef.tmp",
      dir.path() / "alltag.json.bak",
      dir.path() / "sync" / "echt.json",
  };
  for (const auto& file : leftovers) writeText(file, "{\"cons");
  for (const auto& file : kept) writeText(file, "{}");
  fs::create_directories(dir.path() / ".alltag.json.aaaaaaaaaaaaaaaa.tmp");  // a folder stays
  removeInterruptedSaves(link);
  for (const auto& file : leftovers) EXPECT_FALSE(fs::exists(file)) << file;
  for (const auto& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::is_directory(dir.path() / ".alltag.json.aaaaaaaaaaaaaaaa.tmp"));
  removeInterruptedSaves(dir.path() / "missing" / "alltag.json");  // no folder: nothing to do
}

}  // namespace
}  // namespace tastora
