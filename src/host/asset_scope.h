#pragma once
// The run-time scope of the `asset` scheme: only files inside the allowed folders are served,
// judged after resolving links and "..", so no path can escape a folder. Empty at start.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/mutex.h"

class AssetScope {
 public:
  // Allows every file below `dir` (resolved once now; a folder that does not exist yet is kept by
  // its absolute path and resolved again on each request).
  void allow_directory(const std::filesystem::path& dir);
  void clear();
  // The canonical file for a decoded absolute path, or an error text when it is outside the
  // scope, missing or not a regular file.
  std::expected<std::filesystem::path, std::string> resolve(std::string_view path) const;

 private:
  mutable Mutex mutex_;
  std::vector<std::filesystem::path> dirs_ GUARDED_BY(mutex_);
};

struct ByteRange {
  std::uint64_t first;
  std::uint64_t last;  // inclusive
};

// Parses one "Range: bytes=a-b" header against a file size. Nothing for an absent or
// unsupported header (serve it whole); an error when the range cannot be satisfied (416).
std::expected<std::optional<ByteRange>, std::string> parse_byte_range(std::string_view header,
                                                                     std::uint64_t size);
