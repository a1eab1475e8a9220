#include "win/windows.hpp"

namespace tastora::capture::win {

namespace {

class ProcessHandle {
 public:
  explicit ProcessHandle(HANDLE handle) : handle_(handle) {}
  ~ProcessHandle() {
    if (handle_) CloseHandle(handle_);
  }
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

std::string processImagePath(std::uint32_t processId) {
  // The limited right is granted for other users' and elevated programs too, where the full
  // query right is refused.
  const ProcessHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process.get()) return {};
  wchar_t buffer[1024];
  DWORD size = 1024;
  // A longer path fails here and counts as unreadable.
  if (!QueryFullProcessImageNameW(process.get(), 0, buffer, &size)) return {};
  return toUtf8(std::wstring_view(buffer, size)).value_or(std::string());
}

}  // namespace tastora::capture::win
