#pragma once
// The folders whose files the pages may read (the `asset` scheme), judged after resolving links
// and "..", so no path can escape a folder. Empty at start.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_error.h"
#include "base/mutex.h"

// Whether `path` is `dir` or lies below it, compared part by part as written (no links resolved).
bool is_inside(const std::filesystem::path& path, const std::filesystem::path& dir);

class AssetScope {
 public:
  // Allows the files directly inside `dir`, none in its sub-folders. The folder is resolved once
  // now; one that does not exist yet is kept by its absolute path and resolved on each request.
  void allow_directory(const std::filesystem::path& dir);
  // Allows every file below `dir`, at any depth.
  void allow_directory_tree(const std::filesystem::path& dir);
  void clear();
  // The canonical file for a decoded absolute path, or an error text when it is outside the
  // scope, missing or not a regular file.
  AppResult<std::filesystem::path> resolve(std::string_view path) const;

 private:
  struct Allowed {
    std::filesystem::path dir;
    bool below = false;  // sub-folders too
  };
  void allow(const std::filesystem::path& dir, bool below);

  mutable Mutex mutex_;
  std::vector<Allowed> dirs_ GUARDED_BY(mutex_);
};
