/*
 * Checks the title keys that group platform copies, and the two ways rows get a title.
 * normalize_title_key turns a display name into a key; assign_missing_titles gives every games row
 * without a title the title whose key matches, creating one when none exists; get_or_create_title
 * does the same for a single name and time. The tests compare keys from a table of names, then
 * read the games and game_titles tables back directly.
 */
#include "db/titles.h"

#include <gtest/gtest.h>

#include "support/test_db.h"

namespace {

TEST(TitleKey, Normalisation) {
  // The cases show the pattern: letters are lower-cased, marks and punctuation between words turn
  // into single spaces, and "Edition" plus words such as "for", "and", "version" or a trailing
  // "PS5" are dropped, while a name that would be left empty, such as "Edition" or "!!!", keeps
  // its own trimmed form.
  const std::pair<const char*, const char*> cases[] = {
      {"DOOM Eternal – Deluxe Edition", "doom eternal deluxe"},
      {"Marvel's Spider-Man 2", "marvel s spider man 2"},
      {"Gran Turismo™ 7 PS5", "gran turismo 7"},
      {"Edition", "edition"},
      {"EA SPORTS FC 24 for PlayStation 5", "ea sports fc 24 for playstation 5"},
      {"!!!", "!!!"},
      {"  ★ ★  ", "★ ★"},
      {"The Witcher 3: Wild Hunt", "the witcher 3 wild hunt"},
      {"The Witcher 3 Wild Hunt", "the witcher 3 wild hunt"},
      {"Horizon Zero Dawn Complete Edition", "horizon zero dawn complete"},
      {"Game for and Edition version", "game"},
      {"ÆON Ⅻ ½ Straße", "æon ⅻ ½ straße"},
      {"İstanbul", "istanbul"},  // the lower-case form of İ has two characters; only the first is kept
      {"  ÀÉ  ", "àé"},
      {"  ΣΑ!  ", "σα"},
      {"Tom Clancy's®Rainbow©Six", "tom clancy s rainbow six"},
  };
  // A failing case prints its input name next to the mismatch.
  for (auto [name, key] : cases) EXPECT_EQ(normalize_title_key(name), key) << name;
}

// Reads the title id assigned to one games row; the row is expected to exist.
int64_t title_of(Database& db, const char* platform, int app_id) {
  auto stmt = db.prepare("SELECT title_id FROM games WHERE platform = ?1 AND app_id = ?2");
  stmt->bind(1, platform).bind(2, app_id);
  EXPECT_TRUE(stmt->step().value());
  return stmt->int64(0);
}

// The two Witcher names differ only by the colon and get one key; the two Horizon names differ by
// "Complete" and stay apart.
TEST(Titles, CopiesWithOneKeyShareTheFirstSeenTitle) {
  Database db = open_test_database();
  ASSERT_TRUE(
      db.exec("INSERT INTO games (platform, app_id, name, first_seen_at, updated_at) VALUES "
              "('steam', 292030, 'The Witcher 3: Wild Hunt', 1, 1),"
              "('epic', 77, 'The Witcher 3 Wild Hunt', 1, 1),"
              "('steam', 1, 'Horizon Zero Dawn Complete Edition', 1, 1),"
              "('epic', 2, 'Horizon Zero Dawn', 1, 1)"));
  ASSERT_TRUE(assign_missing_titles(db));
  EXPECT_EQ(title_of(db, "steam", 292030), title_of(db, "epic", 77));
  EXPECT_NE(title_of(db, "steam", 1), title_of(db, "epic", 2));

  auto name = db.prepare("SELECT name FROM game_titles WHERE id = ?1");
  name->bind(1, title_of(db, "epic", 77));
  ASSERT_TRUE(name->step().value());
  // The shared title takes its name from the Steam row, the first one inserted.
  EXPECT_EQ(name->text(0), "The Witcher 3: Wild Hunt");

  auto count_titles = [&] {
    auto c = db.prepare("SELECT count(*) FROM game_titles");
    EXPECT_TRUE(c->step().value());
    return c->int64(0);
  };
  // A second run finds no row without a title and so creates no further titles.
  const int64_t before = count_titles();
  ASSERT_TRUE(assign_missing_titles(db));
  EXPECT_EQ(count_titles(), before);
}

// The stored name is trimmed, the key lower-cased, and created_at is the time given on creation.
TEST(Titles, DisplayNameIsTrimmed) {
  Database db = open_test_database();
  auto id = get_or_create_title(db, "  Hades  ", 5);
  ASSERT_TRUE(id);
  auto row = db.prepare("SELECT name, name_key, created_at FROM game_titles WHERE id = ?1");
  row->bind(1, *id);
  ASSERT_TRUE(row->step().value());
  EXPECT_EQ(row->text(0), "Hades");
  EXPECT_EQ(row->text(1), "hades");
  EXPECT_EQ(row->int64(2), 5);
  // "HADES" has the same key, so the existing id is returned instead of a new title.
  EXPECT_EQ(get_or_create_title(db, "HADES", 9).value(), *id);
}

}  // namespace
