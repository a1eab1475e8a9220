#include "win/windows.hpp"

namespace tastora::capture {

void nameCurrentThread(std::string_view name) {
  // Looked up at run time: the call exists only from Windows 10 1607 on.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto setDescription = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (!setDescription) return;
  const std::wstring wide(name.begin(), name.end());  // thread names are ASCII
  setDescription(GetCurrentThread(), wide.c_str());
}

}  // namespace tastora::capture
