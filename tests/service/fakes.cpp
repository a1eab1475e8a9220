#include "fakes.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace tastora::testing {

namespace {

// One root per test binary, so that binaries running in parallel never share files.
const std::filesystem::path& binaryRoot() {
  static const std::filesystem::path root = [] {
    // Creating the folder is the claim: a name another binary took already is simply skipped.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      char name[32];
      std::snprintf(name, sizeof name, "tastora-test-%08x", static_cast<unsigned>(random()));
      auto candidate = std::filesystem::temp_directory_path() / name;
      if (std::filesystem::create_directory(candidate)) return candidate;
    }
    throw std::runtime_error("no fresh temporary folder");
  }();
  return root;
}

// Removes the binary's root when the run ends; tests then leave nothing behind.
class RootCleanup final : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(binaryRoot(), ignored);
  }
};

[[maybe_unused]] ::testing::Environment* const cleanup =
    ::testing::AddGlobalTestEnvironment(new RootCleanup);

}  // namespace

TempDir::TempDir(const std::string& name) {
  static int counter = 0;
  path_ = binaryRoot() / (name + "-" + std::to_string(++counter));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace tastora::testing
