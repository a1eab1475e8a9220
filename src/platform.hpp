#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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

// Reads a small file whole. The file is opened without waiting (a FIFO or a device never stalls
// the caller) and without following a link in its last component, and accepted only when, once
// open, it is a regular file of at most `limit` bytes. Nothing when it does not exist; the reason
// (German, or the system's error text) when it is refused or cannot be read.
Result<std::optional<std::string>> readSmallRegularFile(const std::filesystem::path& path,
                                                        std::size_t limit);

// Makes `folder` private to its owner (no access for group and others); the system's error text
// when that fails.
MaybeError makePrivateFolder(const std::filesystem::path& folder);

// Writes a temporary file beside the target, flushes it to the disk and renames it over the
// target, so that a crash or a full disk leaves the old file, never a truncated one. The new file
// is readable and writable by its owner only (an old file's read-only state is kept; its group
// and other bits are dropped); a read-only target is not replaced. The target must not be a
// symbolic link (the caller resolves it). The system's error text on failure.
MaybeError replaceFileDurably(const std::filesystem::path& target, std::string_view text);

}  // namespace tastora::platform
