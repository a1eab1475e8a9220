/*
 * Implements the platform calls on Win32. Window calls act directly on the raw handle the shell
 * gives, and the caps-lock query reads the key's toggle state. File reading goes through one open
 * handle, so the type and size checks apply to exactly what is read. Saving writes a new temporary
 * file beside the target, flushes it, then swaps it in with ReplaceFileW or MoveFileExW. Failing
 * calls are turned into UTF-8 text through systemErrorText. Folder privacy is left to the folder's
 * existing access list.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "platform.hpp"

namespace tastora::platform {

namespace {

// WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST.
constexpr LONG_PTR kOverlayExStyle = 0x08000088;
// SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER.
constexpr UINT kPlaceFlags = 0x0250;

HWND asWindow(std::uintptr_t handle) { return reinterpret_cast<HWND>(handle); }

std::string toUtf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  // The first call, with no output buffer, returns the byte count needed; the second fills the
  // string. A failed conversion yields size 0 and an empty string.
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::string systemErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 && buffer ? std::wstring(buffer, length) : std::wstring();
  if (buffer) LocalFree(buffer);
  // System messages end in a line break and sometimes a space, which would look out of place
  // inside the parenthesised error texts.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.pop_back();
  }
  // When no message exists for the code, the number itself is reported, e.g. "Fehler 1234".
  if (text.empty()) return "Fehler " + std::to_string(code);
  return toUtf8(text);
}

std::wstring temporaryBeside(const std::filesystem::path& target) {
  std::random_device random;
  // Two random draws make one 64-bit tag printed as 16 hex digits, so the temporary for
  // alltag.json is named like ".alltag.json.<16 hex digits>.tmp".
  const auto tag = (static_cast<unsigned long long>(random()) << 32) ^ random();
  wchar_t suffix[40];
  swprintf(suffix, 40, L".%016llx.tmp", tag);
  return (target.parent_path() / (L"." + target.filename().wstring() + suffix)).wstring();
}

}  // namespace

std::string_view name() { return "windows"; }

void addOverlayExStyle(std::uintptr_t handle) {
  const LONG_PTR style = GetWindowLongPtrW(asWindow(handle), GWL_EXSTYLE);
  SetWindowLongPtrW(asWindow(handle), GWL_EXSTYLE, style | kOverlayExStyle);
}

bool hideNativeWindow(std::uintptr_t handle) {
  ShowWindow(asWindow(handle), SW_HIDE);
  return true;
}

bool placeNativeWindow(std::uintptr_t handle, int x, int y, int width, int height) {
  SetWindowPos(asWindow(handle), HWND_TOPMOST, x, y, width, height, kPlaceFlags);
  return true;
}

// The low bit of GetKeyState is the toggle state, which is set while caps lock is on.
bool capsLockOn() { return (GetKeyState(VK_CAPITAL) & 1) != 0; }

Result<std::optional<std::string>> readSmallRegularFile(const std::filesystem::path& path,
                                                        std::size_t limit) {
  // FILE_FLAG_OPEN_REPARSE_POINT: a link is opened as itself and then refused below.
  HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // A missing file or a missing folder both count as "no file", which the caller turns into
    // defaults rather than a refusal.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      return std::optional<std::string>();
    }
    return Failure{"ist nicht lesbar (" + systemErrorText(code) + ")"};
  }
  const auto refuse = [file](std::string reason) -> Result<std::optional<std::string>> {
    CloseHandle(file);
    return Failure{std::move(reason)};
  };
  BY_HANDLE_FILE_INFORMATION info{};
  // FILE_TYPE_DISK rules out pipes and devices; the attribute test rules out folders and a link
  // opened as itself.
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return refuse("ist keine gewöhnliche Datei");
  }
  const std::uint64_t size =
      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  const std::string tooLarge = "ist größer als " + std::to_string(limit / 1024) + " KiB";
  if (size > limit) return refuse(tooLarge);
  // One byte more than allowed tells a file that grew meanwhile.
  std::string text(limit + 1, '\0');
  std::size_t done = 0;
  // Reading stops at end of file or once limit + 1 bytes are in. With a 1 MiB limit, a file that
  // grew past it fills all 1 MiB + 1 bytes and is refused below.
  while (done < text.size()) {
    DWORD chunk = 0;
    // Each request is capped at 1 MiB so the count fits a DWORD, however large the limit.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 20));
    if (!ReadFile(file, text.data() + done, want, &chunk, nullptr)) {
      return refuse("ist nicht lesbar (" + systemErrorText(GetLastError()) + ")");
    }
    if (chunk == 0) break;
    done += chunk;
  }
  CloseHandle(file);
  // The handle is already closed here, so this refusal returns directly instead of using refuse.
  if (done > limit) return Failure{tooLarge};
  text.resize(done);
  return std::optional<std::string>(std::move(text));
}

// The roaming application-data folder is the user's own by its access list.
MaybeError makePrivateFolder(const std::filesystem::path&) { return std::nullopt; }

MaybeError replaceFileDurably(const std::filesystem::path& target, std::string_view text) {
  const DWORD attributes = GetFileAttributesW(target.wstring().c_str());
  // Only an existing non-folder counts as an old file to replace; otherwise the temporary is moved
  // into place.
  const bool replacing =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  // A file the user made read-only stays as it is.
  if (replacing && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return systemErrorText(ERROR_ACCESS_DENIED);
  }
  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  // Up to eight names are tried; only a name collision leads to another try. Any other error ends
  // the save at once.
  for (int attempt = 0; attempt < 8 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = temporaryBeside(target);
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
      return systemErrorText(GetLastError());
    }
  }
  // All eight names collided.
  if (file == INVALID_HANDLE_VALUE) return systemErrorText(ERROR_FILE_EXISTS);

  const auto fail = [&](DWORD code) -> MaybeError {
    CloseHandle(file);
    DeleteFileW(temporary.c_str());
    return systemErrorText(code);
  };
  std::size_t written = 0;
  while (written < text.size()) {
    DWORD chunk = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - written, 1u << 20));
    if (!WriteFile(file, text.data() + written, want, &chunk, nullptr)) return fail(GetLastError());
    written += chunk;
  }
  // The data must be on disk before the swap, or a crash could leave the new name pointing at
  // incomplete text.
  if (!FlushFileBuffers(file)) return fail(GetLastError());
  // The temporary was opened with no sharing, so its handle is closed before the swap opens it
  // again.
  CloseHandle(file);
  // ReplaceFileW carries the old file's attributes and access rights over to the new one;
  // a plain move would leave the new file with the folder's defaults.
  const bool moved = replacing
                         ? ReplaceFileW(target.wstring().c_str(), temporary.c_str(), nullptr,
                                        REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                         : MoveFileExW(temporary.c_str(), target.wstring().c_str(),
                                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!moved) {
    // The code is read before DeleteFileW, which would overwrite the last error.
    const DWORD code = GetLastError();
    DeleteFileW(temporary.c_str());
    return systemErrorText(code);
  }
  return std::nullopt;
}

}  // namespace tastora::platform
