#include "psn/secret_store.h"

#include <algorithm>
#include <vector>

namespace {

// An unsigned decimal with an optional "+", nothing else.
std::optional<uint64_t> parse_count(const std::string& text) {
  std::string_view s = text;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(out, 10u, &out) || __builtin_add_overflow(out, static_cast<uint64_t>(c - '0'), &out))
      return std::nullopt;
  }
  return out;
}

std::string piece_of(const std::string& prefix, uint64_t n) { return prefix + "-" + std::to_string(n); }
std::string count_of(const std::string& prefix) { return prefix + "-count"; }

}  // namespace

std::vector<std::string> split_into_pieces(const std::string& text, std::size_t chars) {
  std::vector<std::string> pieces;
  std::size_t start = 0, i = 0, count = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    i = std::min(text.size(), i + len);
    if (++count == chars) {
      pieces.push_back(text.substr(start, i - start));
      start = i;
      count = 0;
    }
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

CredentialStore::CredentialStore(std::shared_ptr<CredentialEntries> entries, std::string service, std::string user)
    : entries_(std::move(entries)), service_(std::move(service)), user_(std::move(user)), next_(user_ + "-next") {}

std::string CredentialStore::piece_name(uint64_t n) const { return piece_of(user_, n); }
std::string CredentialStore::count_name() const { return count_of(user_); }

AppResult<std::optional<std::string>> CredentialStore::read_count(const std::string& prefix) {
  return entries_->read(service_, count_of(prefix));
}

AppResult<std::optional<std::string>> CredentialStore::load_copy(const std::string& prefix,
                                                                 const std::string& count_text) {
  const auto count = parse_count(count_text);
  if (!count) return corrupt_error(kDamagedCredentialText);
  std::string joined;
  for (uint64_t n = 0; n < *count; ++n) {
    auto piece = entries_->read(service_, piece_of(prefix, n));
    if (!piece) return std::unexpected(piece.error());
    if (!*piece) return std::optional<std::string>();
    joined += **piece;
  }
  return std::optional<std::string>(std::move(joined));
}

// The pieces first, the count last: a copy counts only once it is whole.
CredentialStore::Result CredentialStore::write_copy(const std::string& prefix, const std::vector<std::string>& pieces) {
  for (std::size_t n = 0; n < pieces.size(); ++n)
    if (auto w = entries_->write(service_, piece_of(prefix, n), pieces[n]); !w) return w;
  return entries_->write(service_, count_of(prefix), std::to_string(pieces.size()));
}

// Pieces from `from` on, at least through piece 1 and up to one past `count`; from piece 2 on the
// first missing one ends the loop, so a damaged count of up to 2^64 - 1 cannot keep it going.
CredentialStore::Result CredentialStore::erase_pieces(const std::string& prefix, uint64_t from, uint64_t count) {
  const uint64_t last = std::max<uint64_t>(count, 1);
  for (uint64_t n = from;; ++n) {
    auto erased = entries_->erase(service_, piece_of(prefix, n));
    if (!erased) return std::unexpected(erased.error());
    if (n >= last || (n >= 2 && !*erased)) break;
  }
  return {};
}

// The pieces up to `count` (none without a count), then the count entry.
CredentialStore::Result CredentialStore::erase_copy(const std::string& prefix, std::optional<uint64_t> count) {
  if (count)
    if (auto erased = erase_pieces(prefix, 0, *count); !erased) return erased;
  auto erased = entries_->erase(service_, count_of(prefix));
  if (!erased) return std::unexpected(erased.error());
  return {};
}

AppResult<void> CredentialStore::store(const std::string& text) {
  auto own = read_count(user_);
  if (!own) return std::unexpected(own.error());
  auto staged = read_count(next_);
  if (!staged) return std::unexpected(staged.error());
  const std::vector<std::string> pieces = split_into_pieces(text, kCredentialPieceChars);
  if (*own) {
    // The stored text is what loads: the new one goes beside it and takes over once the old count
    // is gone. Up to then a failure leaves the old text as it was.
    if (auto staging = write_copy(next_, pieces); !staging) return staging;
    if (auto erased = entries_->erase(service_, count_name()); !erased) return std::unexpected(erased.error());
    staged = std::optional<std::string>(std::to_string(pieces.size()));
    // The new text loads now; what follows only moves it back into the user's own entries.
    if (!write_copy(user_, pieces)) return {};
  } else {
    // Without a count of our own what loads is the copy an interrupted store left (or nothing), so
    // the user's own entries are free; their count makes the new text the one that loads.
    if (auto written = write_copy(user_, pieces); !written) return written;
  }
  // Tidying, which loses nothing when it fails: the copy, and the pieces of a longer earlier text
  // (up to the first gap, as an earlier count may be gone).
  if (*staged) (void)erase_copy(next_, UINT64_MAX);
  (void)erase_pieces(user_, pieces.size(), UINT64_MAX);
  return {};
}

AppResult<std::optional<std::string>> CredentialStore::load() {
  auto own = read_count(user_);
  if (!own) return std::unexpected(own.error());
  if (*own) return load_copy(user_, **own);
  auto staged = read_count(next_);
  if (!staged) return std::unexpected(staged.error());
  if (*staged) return load_copy(next_, **staged);
  return std::optional<std::string>();
}

AppResult<void> CredentialStore::remove() {
  auto staged = read_count(next_);
  if (!staged) return std::unexpected(staged.error());
  auto own = read_count(user_);
  if (!own) return std::unexpected(own.error());
  if (*staged)
    if (auto erased = erase_copy(next_, UINT64_MAX); !erased) return erased;
  // A count of our own names its pieces; without one, beside a copy, a store was cut short and
  // may have left pieces up to the first gap.
  std::optional<uint64_t> count;
  if (*own)
    count = parse_count(**own).value_or(0);
  else if (*staged)
    count = UINT64_MAX;
  return erase_copy(user_, count);
}
