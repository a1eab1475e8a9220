#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tastora::shell {

// What the program's own command line asks for, read before anything of Qt exists so that help,
// version and a mistyped option answer without a display and without starting the web engine.
//
// Accepted without a meaning of their own: Qt's common options (e.g. -platform xcb, -style=Fusion,
// with one dash or two, as Qt itself reads them), and everything after "--webEngineArgs", which
// belongs to the engine. Anything else that is not "--minimized" is refused, positional arguments
// included: the program opens no files, so a stray word is a mistake worth saying.
struct CommandLine {
  enum class Action { Start, Help, Version, Refuse };
  Action action = Action::Start;
  // For Refuse: the German message, without the program name.
  std::string problem;
};

CommandLine readCommandLine(const std::vector<std::string>& args);

std::string helpText();
std::string versionText();

// Answers help, version and a refused command line on `out` / `err` and returns the exit status;
// nothing (and nothing written) when the program should start.
std::optional<int> answerCommandLine(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

// The exit status of a refused command line, as usage errors conventionally have.
inline constexpr int kUsageError = 2;

}  // namespace tastora::shell
