#pragma once
// The folders whose files the pages may read (the `asset` scheme): only files inside them count,
// judged after resolving links and "..", so no path can escape a folder. Empty at start.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_error.h"
#include "base/mutex.h"

class AssetScope {
 public:
  // Allows every file below `dir` (resolved once now; a folder that does not exist yet is kept by
  // its absolute path and resolved again on each request).
  void allow_directory(const std::filesystem::path& dir);
  void clear();
  // The canonical file for a decoded absolute path, or an error text when it is outside the
  // scope, missing or not a regular file.
  AppResult<std::filesystem::path> resolve(std::string_view path) const;

 private:
  mutable Mutex mutex_;
  std::vector<std::filesystem::path> dirs_ GUARDED_BY(mutex_);
};
