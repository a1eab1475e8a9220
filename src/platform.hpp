#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "tastora/result.hpp"

// The few operating-system calls of the service core; one source file per platform.
namespace tastora::platform {

std::string_view name();

// Adds the no-activate, tool-window and topmost extended styles to the hint window, so that it
// never takes the focus and stays out of the task bar.
void addOverlayExStyle(std::uintptr_t handle);

// Hide and place the hint window by its native handle. False when this platform has no native
// call for it; the caller then asks the shell.
bool hideNativeWindow(std::uintptr_t handle);
bool placeNativeWindow(std::uintptr_t handle, int x, int y, int width, int height);

bool capsLockOn();

// Writes a temporary file beside the target, flushes it to the disk and renames it over the
// target, so that a crash or a full disk leaves the old file, never a truncated one. The new file
// keeps the old one's permissions; a read-only target is not replaced. The target must not be a
// symbolic link (the caller resolves it). A new private file is readable by its owner only. The
// system's error text on failure.
MaybeError replaceFileDurably(const std::filesystem::path& target, std::string_view text,
                              bool privateFile = false);

}  // namespace tastora::platform
