#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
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
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.pop_back();
  }
  if (text.empty()) return "Fehler " + std::to_string(code);
  return toUtf8(text);
}

std::wstring temporaryBeside(const std::filesystem::path& target) {
  std::random_device random;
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

bool capsLockOn() { return (GetKeyState(VK_CAPITAL) & 1) != 0; }

// The user's own profile folder already keeps other users out; a private file needs nothing more.
MaybeError replaceFileDurably(const std::filesystem::path& target, std::string_view text, bool) {
  const DWORD attributes = GetFileAttributesW(target.wstring().c_str());
  const bool replacing =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  // A file the user made read-only stays as it is.
  if (replacing && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return systemErrorText(ERROR_ACCESS_DENIED);
  }
  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 8 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = temporaryBeside(target);
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
      return systemErrorText(GetLastError());
    }
  }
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
  if (!FlushFileBuffers(file)) return fail(GetLastError());
  CloseHandle(file);
  // ReplaceFileW carries the old file's attributes and access rights over to the new one;
  // a plain move would leave the new file with the folder's defaults.
  const bool moved = replacing
                         ? ReplaceFileW(target.wstring().c_str(), temporary.c_str(), nullptr,
                                        REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                         : MoveFileExW(temporary.c_str(), target.wstring().c_str(),
                                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!moved) {
    const DWORD code = GetLastError();
    DeleteFileW(temporary.c_str());
    return systemErrorText(code);
  }
  return std::nullopt;
}

}  // namespace tastora::platform
