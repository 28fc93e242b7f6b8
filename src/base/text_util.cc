/*
 * Byte-level UTF-8 helpers for trimming, cutting, validating and lower-casing text, plus strict
 * decimal parsing. Two length functions work side by side. utf8_char_len only follows lead and
 * continuation bits and is used for cutting by character count. valid_seq_len applies the full
 * rules and backs utf8_is_valid and utf8_make_valid, which in turn feed utf8_lower's ICU round
 * trip through UTF-16.
 */
#include "base/text_util.h"

#include <unicode/ustring.h>

size_t unicode_space_len(std::string_view s, size_t i) {
  if (i >= s.size()) return 0;
  // Past the end b yields 0, which matches no lead or trail byte, so a cut sequence is never
  // counted as space.
  auto b = [&](size_t k) -> unsigned char { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0; };
  unsigned char c = b(0);
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 1;
  if (c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && b(1) == 0x80) {
    unsigned char d = b(2);
    if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;  // U+2000..200A, 2028, 2029, 202F
  }
  if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

size_t utf8_char_len(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // A stray continuation byte or an invalid lead such as 0xFF counts as one byte, as does a lead
  // whose continuation bytes run short, so callers always move forward.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  for (size_t k = 1; k < n; ++k) {
    if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

std::string_view utf8_prefix(std::string_view s, size_t max_chars) {
  size_t i = 0;
  // Example: "añb" with max_chars 2 walks 1 then 2 bytes and keeps "añ", 3 bytes.
  for (size_t n = 0; n < max_chars && i < s.size(); ++n) i += utf8_char_len(s, i);
  return s.substr(0, i);
}

std::string echo_text(std::string_view s, size_t max_chars) {
  const std::string_view kept = utf8_prefix(s, max_chars);
  if (kept.size() == s.size()) return std::string(s);
  // Example: "abcdef" with max_chars 3 gives "abc…"; text that already fits comes back unchanged,
  // with no mark.
  return std::string(kept) + "…";
}

std::string_view trim_unicode_space(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    size_t n = unicode_space_len(s, start);
    if (n == 0) break;
    start += n;
  }
  size_t end = s.size();
  // Walk back to a character start and test it; white space characters are at most 3 bytes.
  while (end > start) {
    bool trimmed = false;
    // For each length n, a space character must start at end - n and end exactly at end; substr(0,
    // end) stops the lookahead from reading bytes already kept.
    for (size_t n = 1; n <= 3 && n <= end - start; ++n) {
      if (unicode_space_len(s.substr(0, end), end - n) == n) {
        end -= n;
        trimmed = true;
        break;
      }
    }
    if (!trimmed) break;
  }
  return s.substr(start, end - start);
}

// Length of the valid UTF-8 sequence at s[i] (no overlongs, surrogates or values above
// U+10FFFF), or 0.
static size_t valid_seq_len(std::string_view s, size_t i) {
  // Past the end b gives 0x100, which lies outside every continuation range, so a truncated
  // sequence returns 0.
  auto b = [&](size_t k) -> unsigned { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0x100; };
  unsigned c = b(0);
  if (c < 0x80) return 1;
  auto cont = [&](size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) { return b(k) >= lo && b(k) <= hi; };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  // The narrowed second-byte ranges rule out overlong forms after E0 and F0, surrogates after ED,
  // and values above U+10FFFF after F4.
  if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (c >= 0xE1 && c <= 0xEF) return cont(1) && cont(2) ? 3 : 0;
  if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

bool utf8_is_valid(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = valid_seq_len(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_make_valid(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t n = valid_seq_len(s, i);
    if (n == 0) {
      // Each invalid byte becomes one U+FFFD, and scanning resumes at the very next byte.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string utf8_lower(std::string_view s) {
  bool ascii = true;
  for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // Pure ASCII skips ICU; in that case both paths give the same result.
  if (ascii) return ascii_lower(s);
  const std::string valid = utf8_make_valid(s);
  // Root locale: the same result whatever locale the process runs in.
  UErrorCode status = U_ZERO_ERROR;
  int32_t n16 = 0;
  // The first call only measures the UTF-16 length; a buffer overflow status is the expected
  // outcome here, not a failure.
  u_strFromUTF8(nullptr, 0, &n16, valid.data(), static_cast<int32_t>(valid.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return valid;
  std::u16string text(static_cast<size_t>(n16), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8(reinterpret_cast<UChar*>(text.data()), n16, nullptr, valid.data(), static_cast<int32_t>(valid.size()),
                &status);
  if (U_FAILURE(status)) return valid;

  // Lower-casing can lengthen text, so the buffer gets room to spare; if ICU still reports a
  // failure, the valid input is returned unlowered.
  std::u16string lowered(text.size() * 3 + 4, u'\0');
  status = U_ZERO_ERROR;
  const int32_t n = u_strToLower(reinterpret_cast<UChar*>(lowered.data()), static_cast<int32_t>(lowered.size()),
                                 reinterpret_cast<const UChar*>(text.data()), n16, "", &status);
  if (U_FAILURE(status)) return valid;
  lowered.resize(static_cast<size_t>(n));

  int32_t n8 = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &n8, reinterpret_cast<const UChar*>(lowered.data()), n, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return valid;
  std::string out(static_cast<size_t>(n8), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), n8, nullptr, reinterpret_cast<const UChar*>(lowered.data()), n, &status);
  if (U_FAILURE(status)) return valid;
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<uint64_t> parse_decimal_u64(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Checks before multiplying: "18446744073709551615" is accepted, while "18446744073709551616"
    // fails at the last digit.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::optional<uint32_t> parse_decimal_u32(std::string_view s) {
  auto v = parse_decimal_u64(s);
  // Example: "4294967296" parses as a u64 but exceeds UINT32_MAX, so the result is nothing.
  if (!v || *v > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(*v);
}
