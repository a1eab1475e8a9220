// Reading and writing alltag.json.

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

#include "platform.hpp"
#include "tastora/config.hpp"

namespace tastora {

namespace {

namespace fs = std::filesystem;

// As many hops as the system itself follows before it gives up with "too many levels".
constexpr int kMaxLinkHops = 40;

// The file at the end of a chain of symbolic links. A user who links alltag.json elsewhere (into
// a synchronised folder, say) keeps the link: the save replaces the file it points to.
Result<fs::path> followLinks(const fs::path& path) {
  fs::path current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::error_code error;
    const auto status = fs::symlink_status(current, error);
    if (status.type() != fs::file_type::symlink) return current;
    fs::path next = fs::read_symlink(current, error);
    if (error) return Failure{error.message()};
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return Failure{std::make_error_code(std::errc::too_many_symbolic_link_levels).message()};
}

// ".<name>.<16 hex digits>.tmp", the temporary file a save writes beside <name>.
bool isTemporaryOf(const std::string& candidate, const std::string& name) {
  const std::string prefix = "." + name + ".";
  const std::string suffix = ".tmp";
  constexpr std::size_t kTagLength = 16;
  if (candidate.size() != prefix.size() + kTagLength + suffix.size()) return false;
  if (candidate.compare(0, prefix.size(), prefix) != 0) return false;
  if (candidate.compare(candidate.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  for (std::size_t i = prefix.size(); i < prefix.size() + kTagLength; ++i) {
    if (std::isxdigit(static_cast<unsigned char>(candidate[i])) == 0) return false;
  }
  return true;
}

void removeTemporariesOf(const fs::path& file) {
  std::error_code error;
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  const std::string name = file.filename().string();
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (!isTemporaryOf(entry->path().filename().string(), name)) continue;
    std::error_code ignored;
    if (entry->is_regular_file(ignored)) fs::remove(entry->path(), ignored);
  }
}

}  // namespace

LoadedConfig readConfigFile(const fs::path& path) {
  // The file behind a link, as long as that stays inside the configuration folder: the folder is
  // this user's, a place outside of it need not be.
  fs::path file = path;
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(path, error))) {
    std::error_code folderError;
    const fs::path target = fs::weakly_canonical(path, error);
    const fs::path folder =
        fs::weakly_canonical(path.has_parent_path() ? path.parent_path() : ".", folderError);
    if (error || folderError) return {defaultConfig(), std::nullopt};
    const auto end =
        std::mismatch(folder.begin(), folder.end(), target.begin(), target.end()).first;
    if (end != folder.end()) {
      return {defaultConfig(), "ist ein Verweis aus dem Konfigurationsordner hinaus"};
    }
    file = target;
  }
  auto text = platform::readSmallRegularFile(file, kMaxConfigFileBytes);
  if (!text) return {defaultConfig(), text.error()};
  if (!text.value()) return {defaultConfig(), std::nullopt};
  auto config = parseConfig(*text.value());
  return {config ? std::move(config).value() : defaultConfig(), std::nullopt};
}

Config loadConfig(const fs::path& path) { return readConfigFile(path).config; }

MaybeError saveConfig(const fs::path& path, const Config& config) {
  auto target = followLinks(path);
  if (!target) return target.error();
  std::error_code error;
  const fs::path own = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (target.value() != path) {
    // A link is followed into a folder that is there, never into new ones: the folders a dangling
    // link names are not the user's choice of place to create.
    const fs::path folder = target.value().has_parent_path() ? target.value().parent_path() : ".";
    if (!fs::is_directory(folder, error)) {
      return std::make_error_code(std::errc::no_such_file_or_directory).message();
    }
  } else {
    fs::create_directories(own, error);
    if (error) return error.message();
  }
  // Only this user may see what the program keeps about the everyday mode; a folder that others
  // could enter is closed at this save. A failure there (a folder of someone else's) is no
  // failure of the save.
  if (path.has_parent_path()) static_cast<void>(platform::makePrivateFolder(own));
  return platform::replaceFileDurably(target.value(), configToFileText(config));
}

void removeInterruptedSaves(const fs::path& path) {
  removeTemporariesOf(path);
  if (auto target = followLinks(path); target && target.value() != path) {
    removeTemporariesOf(target.value());
  }
}

}  // namespace tastora
