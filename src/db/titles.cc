/*
 * Turns game names into the key that merges a game's copies on different platforms into one title,
 * and stores titles by that key. normalize_title_key decodes UTF-8 into code points, turns symbols
 * and non-alphanumeric characters into spaces, lower-cases the rest, splits into words, drops
 * trailing filler words and joins with single spaces. get_or_create_title inserts or finds the
 * game_titles row for that key. assign_missing_titles gives every untitled games row the id of its
 * name's title.
 */
#include "db/titles.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <array>
#include <ctime>
#include <vector>

#include "base/text_util.h"

namespace {

constexpr std::array<std::string_view, 9> kFillerWords = {
    "ps4", "ps5", "playstation", "playstation4", "playstation5", "edition", "version", "for", "and"};

// Letters, digits, letter numbers and other numbers count; everything else, such as punctuation,
// spaces and U+FFFD from bad bytes, becomes a word break in the key.
bool is_alphanumeric(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  switch (u_charType(c)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

void append_utf8(std::string& out, UChar32 c) {
  char buf[U8_MAX_LENGTH];
  int32_t n = 0;
  UBool error = false;
  // U8_APPEND flags code points that cannot be encoded, such as lone surrogates, and those are
  // dropped instead of written as broken bytes.
  U8_APPEND(buf, n, U8_MAX_LENGTH, c, error);
  if (!error) out.append(buf, static_cast<size_t>(n));
}

// Full lower-case mapping of a UTF-16 text (root locale).
std::u16string to_lower(const std::u16string& text) {
  // Three units per input unit plus slack leaves room for full mappings that grow the text; if it
  // is still too small, u_strToLower fails and the text comes back unchanged.
  std::u16string out(text.size() * 3 + 4, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = u_strToLower(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                           reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), "", &status);
  if (U_FAILURE(status)) return text;
  out.resize(static_cast<size_t>(n));
  return out;
}

std::u16string utf16_of(UChar32 c) {
  std::u16string s;
  // Code points above the BMP need a surrogate pair so that u_strToLower sees one character.
  if (c > 0xFFFF) {
    s += static_cast<char16_t>(U16_LEAD(c));
    s += static_cast<char16_t>(U16_TRAIL(c));
  } else {
    s += static_cast<char16_t>(c);
  }
  return s;
}

// First character of the full lower-case mapping.
UChar32 first_lower(UChar32 c) {
  // A full mapping can yield several characters, such as a letter followed by a combining mark;
  // only the first is kept, so each input character adds exactly one character to the key.
  std::u16string lowered = to_lower(utf16_of(c));
  if (lowered.empty()) return c;
  UChar32 first;
  size_t i = 0;
  U16_NEXT(lowered.data(), i, lowered.size(), first);
  return first;
}

// Decodes UTF-8; invalid bytes become U+FFFD.
std::vector<UChar32> code_points(std::string_view s) {
  std::vector<UChar32> out;
  int32_t i = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  const auto len = static_cast<int32_t>(s.size());
  while (i < len) {
    UChar32 c;
    U8_NEXT_OR_FFFD(bytes, i, len, c);
    out.push_back(c);
  }
  return out;
}

std::string utf8_of(const std::vector<UChar32>& cps, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) append_utf8(out, cps[i]);
  return out;
}

// Trims Unicode white space at both ends.
std::string unicode_trim(std::string_view s) {
  auto cps = code_points(s);
  size_t b = 0, e = cps.size();
  while (b < e && u_isUWhiteSpace(cps[b])) ++b;
  while (e > b && u_isUWhiteSpace(cps[e - 1])) --e;
  return utf8_of(cps, b, e);
}

}  // namespace

std::string normalize_title_key(std::string_view name) {
  std::string mapped;
  for (UChar32 c : code_points(name)) {
    if (c == 0x00A9 || c == 0x00AE || c == 0x2122 || !is_alphanumeric(c))
      mapped += ' ';
    else
      append_utf8(mapped, first_lower(c));
  }

  std::vector<std::string> words;
  size_t i = 0;
  while (i < mapped.size()) {
    while (i < mapped.size() && mapped[i] == ' ') ++i;
    size_t j = i;
    while (j < mapped.size() && mapped[j] != ' ') ++j;
    if (j > i) words.emplace_back(mapped.substr(i, j - i));
    i = j;
  }
  auto is_filler = [](const std::string& w) {
    for (auto f : kFillerWords)
      if (w == f) return true;
    return false;
  };
  while (words.size() >= 2 && is_filler(words.back())) words.pop_back();

  std::string key;
  for (const auto& w : words) {
    if (!key.empty()) key += ' ';
    key += w;
  }
  if (!key.empty()) return key;
  // A name with no letters or digits, such as "!!!", has no words left, so its trimmed lower-cased
  // text serves as the key instead.
  return utf8_lower(unicode_trim(name));
}

AppResult<int64_t> get_or_create_title(Database& db, std::string_view name, int64_t created_at) {
  const std::string key = normalize_title_key(name);
  const std::string display = unicode_trim(name);
  auto insert = db.prepare(
      "INSERT INTO game_titles (name, name_key, created_at) VALUES (?1, ?2, ?3) "
      "ON CONFLICT(name_key) DO NOTHING");
  if (!insert) return std::unexpected(insert.error());
  insert->bind(1, display).bind(2, key).bind(3, created_at);
  if (auto r = insert->run(); !r) return std::unexpected(r.error());

  auto select = db.prepare("SELECT id FROM game_titles WHERE name_key = ?1");
  if (!select) return std::unexpected(select.error());
  select->bind(1, key);
  auto row = select->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return db_error("Titel nach dem Anlegen nicht gefunden: " + key);
  return select->int64(0);
}

AppResult<void> assign_missing_titles(Database& db) {
  // One timestamp for the whole pass, so every title created in it has the same created_at.
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  struct Row {
    std::string platform;
    int64_t app_id;
    std::string name;
  };
  std::vector<Row> rows;
  {
    auto stmt = db.prepare("SELECT platform, app_id, name FROM games WHERE title_id IS NULL");
    if (!stmt) return std::unexpected(stmt.error());
    for (;;) {
      auto more = stmt->step();
      if (!more) return std::unexpected(more.error());
      if (!*more) break;
      int64_t app_id = stmt->int64(1);
      // An out-of-range app_id stops the whole pass with an error before any row is updated.
      if (app_id < 0 || app_id > 0xFFFFFFFFLL)
        return db_error("app_id außerhalb des gültigen Bereichs: " + std::to_string(app_id));
      rows.push_back({stmt->text(0), app_id, stmt->text(2)});
    }
  }
  if (rows.empty()) return {};

  auto update = db.prepare("UPDATE games SET title_id = ?1 WHERE platform = ?2 AND app_id = ?3");
  if (!update) return std::unexpected(update.error());
  for (const auto& row : rows) {
    auto id = get_or_create_title(db, row.name, now);
    if (!id) return std::unexpected(id.error());
    // The statement is prepared once and then reset for each row before it is bound again.
    update->reset();
    update->bind(1, *id).bind(2, row.platform).bind(3, row.app_id);
    if (auto r = update->run(); !r) return std::unexpected(r.error());
  }
  return {};
}
