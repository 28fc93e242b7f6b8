#include "psn/secret_store.h"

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
    : entries_(std::move(entries)), service_(std::move(service)), user_(std::move(user)) {}

std::string CredentialStore::piece_name(uint64_t n) const { return user_ + "-" + std::to_string(n); }
std::string CredentialStore::count_name() const { return user_ + "-count"; }

std::expected<void, std::string> CredentialStore::store(const std::string& text) {
  if (auto removed = remove(); !removed) return removed;
  const std::vector<std::string> pieces = split_into_pieces(text, kCredentialPieceChars);
  for (std::size_t n = 0; n < pieces.size(); ++n)
    if (auto w = entries_->write(service_, piece_name(n), pieces[n]); !w) return w;
  return entries_->write(service_, count_name(), std::to_string(pieces.size()));
}

std::expected<std::optional<std::string>, std::string> CredentialStore::load() {
  auto count_text = entries_->read(service_, count_name());
  if (!count_text) return std::unexpected(count_text.error());
  if (!*count_text) return std::optional<std::string>();
  const auto count = parse_count(**count_text);
  if (!count) return std::unexpected(std::string(kDamagedCredentialText));
  std::string joined;
  for (uint64_t n = 0; n < *count; ++n) {
    auto piece = entries_->read(service_, piece_name(n));
    if (!piece) return std::unexpected(piece.error());
    if (!*piece) return std::optional<std::string>();
    joined += **piece;
  }
  return std::optional<std::string>(std::move(joined));
}

std::expected<void, std::string> CredentialStore::remove() {
  auto count_text = entries_->read(service_, count_name());
  if (!count_text) return std::unexpected(count_text.error());
  if (*count_text) {
    const uint64_t count = parse_count(**count_text).value_or(0);
    const uint64_t last = std::max<uint64_t>(count, 1);
    // Pieces 0 and 1 always go, then up to one past the count; from piece 2 on the first missing
    // one ends the loop, so a damaged count of up to 2^64 - 1 cannot keep it going.
    for (uint64_t n = 0;; ++n) {
      auto erased = entries_->erase(service_, piece_name(n));
      if (!erased) return std::unexpected(erased.error());
      if (n >= last || (n >= 2 && !*erased)) break;
    }
  }
  auto erased = entries_->erase(service_, count_name());
  if (!erased) return std::unexpected(erased.error());
  return {};
}
