#pragma once

// Drives one of the test field programs (tools/gtk_fields.c, tools/qt_fields.cpp) over its line
// protocol, and injects input through the XTest tool.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace tastora::x11::testing {

class FieldProgram {
 public:
  explicit FieldProgram(const std::vector<std::string>& command) {
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&child_, argv[0], &actions, nullptr, argv.data(), environ) != 0) child_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    in_ = fdopen(toChild[1], "w");
    out_ = fdopen(fromChild[0], "r");
    const auto ready = line();
    if (ready.rfind("ready ", 0) == 0)
      pid_ = static_cast<std::uint32_t>(std::stoul(ready.substr(6)));
  }
  FieldProgram(const FieldProgram&) = delete;
  FieldProgram& operator=(const FieldProgram&) = delete;
  ~FieldProgram() {
    if (in_) fclose(in_);  // the program ends when its input closes
    if (out_) fclose(out_);
    if (child_ > 0) {
      int status = 0;
      for (int i = 0; i < 50 && waitpid(child_, &status, WNOHANG) == 0; ++i) usleep(100'000);
      if (waitpid(child_, &status, WNOHANG) == 0) {
        kill(child_, SIGKILL);
        waitpid(child_, &status, 0);
      }
    }
  }

  [[nodiscard]] std::uint32_t pid() const { return pid_; }

  // Sends one command and returns its answer line.
  std::string ask(const std::string& command) {
    if (!in_) return {};
    std::fprintf(in_, "%s\n", command.c_str());
    std::fflush(in_);
    return line();
  }

 private:
  std::string line() {
    if (!out_) return {};
    char buffer[1024];
    if (!std::fgets(buffer, sizeof buffer, out_)) return {};
    std::string text(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }

  pid_t child_ = 0;
  std::uint32_t pid_ = 0;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

// Runs the XTest tool with these steps ("tap 38", "click 1", …) and waits for it.
inline bool inject(const std::string& steps) {
  return std::system((std::string(TASTORA_XINJECT) + " " + steps).c_str()) == 0;
}

}  // namespace tastora::x11::testing
