/*
 * Reads and writes text values under text keys in table meta, and decodes the stored text into
 * flags, minutes and signed integers. A failed read and a missing row decode alike.
 */
#include "db/meta.h"

#include <charconv>

#include "base/text_util.h"

AppResult<std::optional<std::string>> meta_get(Database& db, std::string_view key) {
  auto stmt = db.prepare("SELECT value FROM meta WHERE key = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, key);
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  // No row gives an empty value, which callers can tell apart from an error.
  if (!*row) return std::optional<std::string>();
  return std::optional<std::string>(stmt->text(0));
}

AppResult<void> meta_set(Database& db, std::string_view key, std::string_view value) {
  // Writing an existing key replaces its value, so each key holds one row.
  auto stmt =
      db.prepare("INSERT INTO meta(key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, key).bind(2, value);
  return stmt->run();
}

bool meta_decode_bool(const AppResult<std::optional<std::string>>& read, bool default_on) {
  if (!read || !read->has_value()) return default_on;
  const std::string& v = **read;
  // With default on, "yes" reads as true; with default off, it reads as false.
  return default_on ? v != "0" : v == "1";
}

std::optional<int64_t> parse_stored_i64(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  // The sign is checked by hand because `from_chars` takes a "-" but not a "+".
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  // Parsed with the sign so that the smallest value is still in range.
  std::string signed_text = negative ? "-" : "";
  signed_text += digits;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
  if (ec != std::errc() || end != signed_text.data() + signed_text.size()) return std::nullopt;
  return value;
}

uint32_t meta_decode_afk_minutes(const AppResult<std::optional<std::string>>& read) {
  if (!read || !read->has_value()) return 0;
  auto minutes = parse_decimal_u32(**read);
  // Text that does not parse counts as 0, the same as an unlisted number such as 20.
  if (!minutes) return 0;
  switch (*minutes) {
    case 10:
    case 15:
    case 30:
    case 60:
      return *minutes;
    default:
      return 0;
  }
}
