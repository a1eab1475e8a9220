#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace tastora::shell {

// Whether this program was built for the tests (CMake option TASTORA_TEST_BUILD).
#ifdef TASTORA_TEST_BUILD
inline constexpr bool kTestBuild = true;
#else
inline constexpr bool kTestBuild = false;
#endif

// The value of a setting that only test builds honour (TASTORA_WEB_ROOT, TASTORA_DOWNLOAD_DIR,
// TASTORA_AUTO_CONFIRM); empty in any other build, whatever the environment says. These settings
// hand the page another origin for its commands, save files without asking and answer questions
// for the user, so a program people run every day must not take them from whoever started it.
inline QString testSetting(const char* name) { return kTestBuild ? qEnvironmentVariable(name) : QString(); }

// The one line a build not made for tests writes when test settings are set that it ignores
// (`isSet` tells which are); nothing in a test build or when none is set.
std::optional<std::string> ignoredTestSettingsLine(bool testBuild, const std::function<bool(const char*)>& isSet);

// Writes that line to standard error, once, at start.
void reportIgnoredTestSettings();

}  // namespace tastora::shell
