#pragma once
// Text helpers of the launcher readers, also used wherever the program lower-cases a name:
// Unicode white space, full lower-casing, strict decimals.
// No <expected> here: the fuzz targets (clang 14) build these files directly.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Byte length of the Unicode White_Space character starting at s[i], or 0.
size_t unicode_space_len(std::string_view s, size_t i);
// Byte length of the UTF-8 sequence led by s[i] (1 for a stray byte), never past the end.
size_t utf8_char_len(std::string_view s, size_t i);

std::string_view trim_unicode_space(std::string_view s);
// The first `max_chars` characters (UTF-8 sequences as utf8_char_len counts them) of `s`.
std::string_view utf8_prefix(std::string_view s, size_t max_chars);
// A value of the caller quoted back in a message: at most `max_chars` characters, "…" added when
// it was cut, so a huge argument never makes a huge error text.
inline constexpr size_t kEchoMaxChars = 200;
std::string echo_text(std::string_view s, size_t max_chars = kEchoMaxChars);
// Full Unicode lower-casing (root locale, so the process locale never changes it); invalid
// UTF-8 becomes U+FFFD first.
std::string utf8_lower(std::string_view s);
// Invalid UTF-8 sequences replaced by U+FFFD.
bool utf8_is_valid(std::string_view s);
std::string utf8_make_valid(std::string_view s);
// Sorts stably by `name` lower-cased with utf8_lower, the lower-case texts compared byte by byte;
// each name is lowered once.
template <class T>
void sort_by_lower_name(std::vector<T>& items) {
  std::vector<std::pair<std::string, T>> keyed;
  keyed.reserve(items.size());
  for (T& item : items) keyed.emplace_back(utf8_lower(item.name), std::move(item));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  items.clear();
  for (auto& entry : keyed) items.push_back(std::move(entry.second));
}

bool ascii_iequals(std::string_view a, std::string_view b);
std::string ascii_lower(std::string_view s);

// Decimal with one optional leading "+"; anything else (blanks, a lone sign, overflow) fails.
std::optional<uint32_t> parse_decimal_u32(std::string_view s);
std::optional<uint64_t> parse_decimal_u64(std::string_view s);
