#pragma once

// The Windows layer's common ground: the system headers (without the min/max macros and the
// rarely used parts) and a few conversions every file here needs.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tastora/capture/platform.hpp"

namespace tastora::capture::win {

// UTF-16 to UTF-8; nullopt when the text is not valid UTF-16 (an unpaired surrogate).
std::optional<std::string> toUtf8(std::wstring_view text);

// The system's message text for a failure code, without its trailing line break.
std::string systemMessage(HRESULT code);

// The platform parts, one source file each.
std::unique_ptr<HookInstaller> openWindowsHooks();
void postQuitToThread(std::uint32_t threadId);
std::unique_ptr<FocusSession> openAutomationSession();
std::string processImagePath(std::uint32_t processId);
std::optional<Rect> foregroundCaret();
Monitor monitorNearPoint(Point point);

}  // namespace tastora::capture::win
