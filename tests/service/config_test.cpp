#include "tastora/config.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

struct ParseCase {
  const char* name;
  const char* text;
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
                    c = Config{true, "2024-05-01T10:00:00.000Z", true, HintMode::Off, {"a.exe"}, true};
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
        ParseCase{"SameKeyInSiblingObjectsIsFine", R"({"x":{"a":1},"y":{"a":2}})",
                  defaultConfig()},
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
        ParseCase{"SecondObject", R"({} {})", std::nullopt},
        ParseCase{"NotAnObject", R"([true])", std::nullopt},
        ParseCase{"Empty", "", std::nullopt},
        ParseCase{"Truncated", R"({"consent":tr)", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigText, FileTextIsIndentedInKeyOrderWithoutFinalLineBreak) {
  Config config{true, "2024-05-01T10:00:00.000Z", false, HintMode::Every, {"a.exe", "b c.exe"}, true};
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
                                      "1password.exe", "enpass.exe", "dashlane.exe",
                                      "nordpass.exe", "proton pass.exe", "roboform.exe",
                                      "starmoney.exe", "banking4.exe", "moneymoney.exe"}));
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
  for (const std::string broken :
       {R"({"consent":true,"hints":"immer"})", R"({"consent":true} })", "{\"consent\":true",
        R"({"consent":true,"consent":true})", ""}) {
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

}  // namespace
}  // namespace tastora
