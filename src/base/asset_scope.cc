#include "base/asset_scope.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace {

bool is_inside(const fs::path& file, const fs::path& dir) {
  auto f = file.begin();
  for (auto d = dir.begin(); d != dir.end(); ++d, ++f) {
    if (d->empty()) continue;  // trailing separator
    if (f == file.end() || *f != *d) return false;
  }
  return true;
}

}  // namespace

void AssetScope::allow_directory(const fs::path& dir) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(fs::absolute(dir, ec), ec);
  if (ec) return;
  MutexLock lock(mutex_);
  // Listings allow their folders again and again; the scope keeps each once.
  if (std::find(dirs_.begin(), dirs_.end(), resolved) == dirs_.end()) dirs_.push_back(resolved);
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
  for (const auto& dir : dirs_) {
    std::error_code dec;
    fs::path canonical_dir = fs::canonical(dir, dec);
    if (dec) continue;
    if (is_inside(file, canonical_dir)) return file;
  }
  return invalid_error("Pfad liegt außerhalb des erlaubten Bereichs");
}
