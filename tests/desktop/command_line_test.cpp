#include "command_line.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace tastora::shell {
namespace {

using Action = CommandLine::Action;

// The command line as one line: the action, and for a refusal its message.
std::string render(const CommandLine& line) {
  switch (line.action) {
    case Action::Start:
      return "start";
    case Action::Help:
      return "help";
    case Action::Version:
      return "version";
    case Action::Refuse:
      return "refuse: " + line.problem;
  }
  return "?";
}

TEST(ReadCommandLine, StartsHelpsOrRefusesByTheWholeLine) {
  const struct {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{}, "start"},
      {{"--minimized"}, "start"},
      {{"--minimized", "--minimized"}, "start"},
      {{"--help"}, "help"},
      {{"-h"}, "help"},
      {{"--version"}, "version"},
      {{"--version", "--help"}, "help"},
      {{"--minimized", "--version"}, "version"},
      // Only the exact spelling of the program's flag counts.
      {{"--MINIMIZED"}, "refuse: unbekannte Option „--MINIMIZED“"},
      {{"-minimized"}, "refuse: unbekannte Option „-minimized“"},
      {{"--minimized=1"}, "refuse: unbekannte Option „--minimized=1“"},
      {{"--help", "--bogus"}, "refuse: unbekannte Option „--bogus“"},
      {{"--"}, "refuse: unbekannte Option „--“"},
      // The program opens no files.
      {{"notizen.txt"}, "refuse: unerwartetes Argument „notizen.txt“"},
      {{"-"}, "refuse: unerwartetes Argument „-“"},
      // Qt takes its own options out of the line, with one dash or two; their values are theirs.
      {{"-platform", "xcb", "--minimized"}, "start"},
      {{"--platform", "offscreen"}, "start"},
      {{"-style=Fusion", "-stylesheet", "a.qss", "-reverse"}, "start"},
      {{"-qwindowtitle", "--help"}, "start"},
      {{"-session", "1a2b", "-display", ":0", "-name", "tastora"}, "start"},
      {{"-qmljsdebugger=port:1234"}, "start"},
      // Spellings Qt would leave behind unread.
      {{"-platform=xcb"}, "refuse: unbekannte Option „-platform=xcb“"},
      {{"-reverse=1"}, "refuse: unbekannte Option „-reverse=1“"},
      {{"-qmljsdebugger"}, "refuse: unbekannte Option „-qmljsdebugger“"},
      {{"---platform", "xcb"}, "refuse: unbekannte Option „---platform“"},
      {{"--minimized", "-platform"}, "refuse: der Option „-platform“ fehlt ihr Wert"},
      // Engine switches count only after the marker; before it the engine would never see them.
      {{"--no-sandbox"}, "refuse: unbekannte Option „--no-sandbox“"},
      {{"--webEngineArgs", "--no-sandbox", "--remote-debugging-port=9222", "wort"}, "start"},
      {{"--minimized", "--webEngineArgs", "--help"}, "start"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    EXPECT_EQ(render(readCommandLine(c.args)), c.expected) << shown;
  }
}

// What answerCommandLine writes to its two streams, with the status it returns.
struct Answer {
  std::optional<int> status;
  std::string out;
  std::string err;
};

std::string readAll(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[512];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
  std::fclose(file);
  return text;
}

Answer answer(const std::vector<std::string>& args) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const std::optional<int> status = answerCommandLine(args, out, err);
  return {status, readAll(out), readAll(err)};
}

TEST(AnswerCommandLine, HelpAndVersionGoToStandardOutputWithSuccess) {
  const Answer help = answer({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Aufruf: tastora [--minimized]\n", 0), 0u) << help.out;
  // The test settings are named as such.
  EXPECT_NE(help.out.find("Einstellungen für Tests und Fehlersuche"), std::string::npos);
  for (const char* name : {"TASTORA_WEB_ROOT", "TASTORA_DOWNLOAD_DIR", "TASTORA_AUTO_CONFIRM", "TASTORA_GPU"}) {
    EXPECT_NE(help.out.find(name), std::string::npos) << name;
  }
  EXPECT_EQ(help.err, "");

  const Answer version = answer({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("Tastora [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;
  EXPECT_EQ(version.err, "");
}

TEST(AnswerCommandLine, RefusalGoesToStandardErrorWithTheUsageStatus) {
  const Answer refused = answer({"--minimised"});
  EXPECT_EQ(refused.status, kUsageError);
  EXPECT_EQ(refused.err, "tastora: unbekannte Option „--minimised“\nMehr dazu: tastora --help\n");
  EXPECT_EQ(refused.out, "");
}

TEST(AnswerCommandLine, StartWritesNothing) {
  const Answer start = answer({"--minimized"});
  EXPECT_EQ(start.status, std::nullopt);
  EXPECT_EQ(start.out + start.err, "");
}

}  // namespace
}  // namespace tastora::shell
