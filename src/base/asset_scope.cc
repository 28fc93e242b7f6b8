/*
 * Keeps a mutex-guarded list of allowed folders and decides whether a requested file lies in one
 * of them. Folders are made absolute and weakly canonical when allowed; each request is
 * canonicalised fully, must be a regular file, and is then matched against every folder
 * canonicalised again at that moment, either as its direct parent or, for trees, as a prefix
 * compared component by component.
 */
#include "base/asset_scope.h"

#include <algorithm>

namespace fs = std::filesystem;

bool is_inside(const fs::path& path, const fs::path& dir) {
  auto f = path.begin();
  // Components are compared whole, so /a/bc is not inside /a/b; an empty component in dir, as in
  // /a/b/, is skipped, so /a/b/c still matches.
  for (auto d = dir.begin(); d != dir.end(); ++d, ++f) {
    if (d->empty()) continue;  // trailing separator
    if (f == path.end() || *f != *d) return false;
  }
  return true;
}

void AssetScope::allow_directory(const fs::path& dir) { allow(dir, false); }

void AssetScope::allow_directory_tree(const fs::path& dir) { allow(dir, true); }

void AssetScope::allow(const fs::path& dir, bool below) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(fs::absolute(dir, ec), ec);
  // A folder whose path cannot be resolved is not added, and nothing reports it.
  if (ec) return;
  MutexLock lock(mutex_);
  // Listings allow their folders again and again; the scope keeps each once, with its widest reach.
  auto same = std::find_if(dirs_.begin(), dirs_.end(), [&](const Allowed& a) { return a.dir == resolved; });
  if (same == dirs_.end()) {
    dirs_.push_back({resolved, below});
  } else {
    same->below = same->below || below;
  }
}

void AssetScope::clear() {
  MutexLock lock(mutex_);
  dirs_.clear();
}

AppResult<fs::path> AssetScope::resolve(std::string_view path) const {
  fs::path requested(path);
  if (!requested.is_absolute()) return invalid_error("Pfad ist nicht absolut");
  std::error_code ec;
  fs::path file = fs::canonical(requested, ec);
  if (ec) return io_error("Datei nicht gefunden");
  if (!fs::is_regular_file(file, ec)) return invalid_error("Keine Datei");
  MutexLock lock(mutex_);
  for (const auto& allowed : dirs_) {
    std::error_code dec;
    // Resolving each folder on every request follows links made or changed since it was allowed; a
    // folder that cannot be resolved now is skipped.
    fs::path canonical_dir = fs::canonical(allowed.dir, dec);
    if (dec) continue;
    if (allowed.below ? is_inside(file, canonical_dir) : file.parent_path() == canonical_dir) return file;
  }
  return invalid_error("Pfad liegt außerhalb des erlaubten Bereichs");
}
