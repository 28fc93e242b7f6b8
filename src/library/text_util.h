#pragma once
// Text helpers of the launcher readers, also used wherever the program lower-cases a name:
// Unicode white space, full lower-casing, strict decimals.
// No <expected> here: the fuzz targets (clang 14) build these files directly.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Byte length of the Unicode White_Space character starting at s[i], or 0.
size_t unicode_space_len(std::string_view s, size_t i);
// Byte length of the UTF-8 sequence led by s[i] (1 for a stray byte), never past the end.
size_t utf8_char_len(std::string_view s, size_t i);

std::string_view trim_unicode_space(std::string_view s);
// Full Unicode lower-casing (root locale, so the process locale never changes it); invalid
// UTF-8 becomes U+FFFD first.
std::string utf8_lower(std::string_view s);
// Invalid UTF-8 sequences replaced by U+FFFD.
bool utf8_is_valid(std::string_view s);
std::string utf8_make_valid(std::string_view s);
bool ascii_iequals(std::string_view a, std::string_view b);
std::string ascii_lower(std::string_view s);

// Decimal with one optional leading "+"; anything else (blanks, a lone sign, overflow) fails.
std::optional<uint32_t> parse_decimal_u32(std::string_view s);
std::optional<uint64_t> parse_decimal_u64(std::string_view s);
