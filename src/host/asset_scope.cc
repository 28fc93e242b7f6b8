/*
 * Keeps the allowed folders in a list under a mutex, checks requested files against them, and
 * parses a single-range Range header. allow_directory stores each folder once, in resolved form.
 * resolve canonicalizes the requested file and every stored folder again on each request, so a
 * folder is judged by where it points at that moment.
 */
#include "host/asset_scope.h"

#include <algorithm>
#include <charconv>

namespace fs = std::filesystem;

namespace {

// Compares the paths element by element: each element of `dir` must equal the element of `file` at
// the same place, so "/a/bc/x" is not inside "/a/b". resolve passes canonical paths for both.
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
  // A folder whose path cannot be made absolute or resolved is dropped without an error.
  if (ec) return;
  MutexLock lock(mutex_);
  // Listings allow their folders again and again; the scope keeps each once.
  if (std::find(dirs_.begin(), dirs_.end(), resolved) == dirs_.end()) dirs_.push_back(resolved);
}

void AssetScope::clear() {
  MutexLock lock(mutex_);
  dirs_.clear();
}

std::expected<fs::path, std::string> AssetScope::resolve(std::string_view path) const {
  fs::path requested(path);
  if (!requested.is_absolute()) return std::unexpected(std::string("Pfad ist nicht absolut"));
  std::error_code ec;
  // canonical resolves links and ".." and fails for a missing file, so the scope check below sees
  // the file's real location.
  fs::path file = fs::canonical(requested, ec);
  if (ec) return std::unexpected(std::string("Datei nicht gefunden"));
  if (!fs::is_regular_file(file, ec)) return std::unexpected(std::string("Keine Datei"));
  MutexLock lock(mutex_);
  for (const auto& dir : dirs_) {
    std::error_code dec;
    fs::path canonical_dir = fs::canonical(dir, dec);
    // A stored folder that cannot be resolved now is skipped, and the other folders are still
    // tried.
    if (dec) continue;
    if (is_inside(file, canonical_dir)) return file;
  }
  return std::unexpected(std::string("Pfad liegt außerhalb des erlaubten Bereichs"));
}

// For size 1000: "bytes=-500" gives 500-999, "bytes=-2000" gives 0-999, "bytes=100-" gives 100-999
// and "bytes=0-5000" is cut to 0-999. "bytes=100-50" or a bad number gives nothing, so the file is
// served whole. "bytes=1000-" is unsatisfiable.
std::expected<std::optional<ByteRange>, std::string> parse_byte_range(std::string_view header,
                                                                     std::uint64_t size) {
  constexpr std::string_view prefix = "bytes=";
  if (!header.starts_with(prefix)) return std::optional<ByteRange>();
  std::string_view spec = header.substr(prefix.size());
  if (spec.find(',') != std::string_view::npos) return std::optional<ByteRange>();  // whole file
  auto dash = spec.find('-');
  if (dash == std::string_view::npos) return std::optional<ByteRange>();
  // Accepts only a non-empty run of digits that from_chars consumes completely; a number too large
  // for 64 bits fails too.
  auto parse = [](std::string_view s, std::uint64_t& out) {
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && ptr == s.data() + s.size() && !s.empty();
  };
  std::string_view a = spec.substr(0, dash), b = spec.substr(dash + 1);
  std::uint64_t first = 0, last = 0;
  if (a.empty()) {  // suffix range: the last n bytes
    std::uint64_t n = 0;
    if (!parse(b, n)) return std::optional<ByteRange>();
    if (n == 0 || size == 0) return std::unexpected(std::string("unsatisfiable"));
    first = n >= size ? 0 : size - n;
    return std::optional<ByteRange>(ByteRange{first, size - 1});
  }
  if (!parse(a, first)) return std::optional<ByteRange>();
  if (b.empty()) {
    last = size == 0 ? 0 : size - 1;
  } else if (!parse(b, last) || last < first) {
    return std::optional<ByteRange>();
  }
  if (first >= size) return std::unexpected(std::string("unsatisfiable"));
  if (last >= size) last = size - 1;
  return std::optional<ByteRange>(ByteRange{first, last});
}
