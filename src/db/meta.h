#pragma once
// The settings store: text values under text keys in table meta.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.h"

AppResult<std::optional<std::string>> meta_get(Database& db, std::string_view key);
AppResult<void> meta_set(Database& db, std::string_view key, std::string_view value);

// Decoding of a read: a failed read and a missing row both count as missing.
// Default-on booleans are off only for exactly "0"; default-off ones are on only for "1".
bool meta_decode_bool(const AppResult<std::optional<std::string>>& read, bool default_on);
// Only 10, 15, 30 and 60 take effect; everything else is 0 (idle detection off).
uint32_t meta_decode_afk_minutes(const AppResult<std::optional<std::string>>& read);
// A stored number or time: an optional "+" or "-", decimal digits only, within the signed
// 64-bit range.
std::optional<int64_t> parse_stored_i64(std::string_view text);

inline bool meta_get_bool(Database& db, std::string_view key, bool default_on) {
  return meta_decode_bool(meta_get(db, key), default_on);
}
inline AppResult<void> meta_set_bool(Database& db, std::string_view key, bool on) {
  return meta_set(db, key, on ? "1" : "0");
}
