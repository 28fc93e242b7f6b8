#pragma once
// Whole-file reads for the launcher readers and the image cache. Only a regular file of at most
// `max_bytes` is read: the launchers' folders belong to other programs, and a manifest that is a
// FIFO, a device (a link to /dev/zero) or a huge file must neither block nor fill the memory.
#include <cstddef>
#include <filesystem>
#include <string>

#include "base/app_error.h"

inline constexpr std::size_t kMiB = std::size_t{1} << 20;
// Steam's key-value files (manifests, libraryfolders.vdf, registry.vdf, loginusers.vdf), Epic's
// .item manifests and Legendary's per-game metadata: a few KiB each, a long library list some
// hundred KiB.
inline constexpr std::size_t kLauncherFileMaxBytes = 4 * kMiB;
// Files that grow with the whole library or prefix: Legendary's installed.json (about 2 KiB per
// game), Epic's catalogue cache and a Wine prefix's system.reg.
inline constexpr std::size_t kLauncherListMaxBytes = 32 * kMiB;

// Reads the whole file as bytes; fails with the system's error text, or without reading when the
// path is not a regular file or holds more than `max_bytes`. Never blocks on a FIFO.
AppResult<std::string> read_binary_file(const std::filesystem::path& path, std::size_t max_bytes);
// The same, and fails when the bytes are not UTF-8.
AppResult<std::string> read_text_file(const std::filesystem::path& path, std::size_t max_bytes);
