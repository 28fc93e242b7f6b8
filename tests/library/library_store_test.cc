/*
 * Checks upsert_library_games, which writes one scan's games for one platform into the games table
 * at a given timestamp. Rows are keyed by platform and app_id: listed games are inserted or
 * updated and marked installed, stored rows of that platform missing from the list are marked
 * uninstalled but never deleted, and values set by a user or an earlier scan, such as ignored,
 * first_seen_at and title_id, are kept. An optional list of external ids pairs with the games by
 * position, and each call is all or nothing.
 */
#include "library/library_store.h"

#include <gtest/gtest.h>

#include "support/test_db.h"

namespace {

// install_dir and install_path are derived from the name, so a game renamed in a later scan
// changes them too; flags default to 4 and size to 123.
LibraryGame game(uint32_t id, std::string name, uint32_t flags = 4) {
  LibraryGame g;
  g.app_id = id;
  g.name = std::move(name);
  g.install_dir = g.name;
  g.install_path = "/lib/steamapps/common/" + g.name;
  g.library_path = "/lib";
  g.state_flags = flags;
  g.size_on_disk = 123;
  return g;
}

// Fields follow the column order of the SELECT in row(); title_id and external_id are optional
// because the columns may be NULL.
struct Row {
  std::string name;
  int64_t installed, ignored, first_seen, updated;
  std::optional<int64_t> title_id;
  std::optional<std::string> external_id;
  int64_t size;
};

Row row(Database& db, const std::string& platform, uint32_t id) {
  auto st = db.prepare(
      "SELECT name, installed, ignored, first_seen_at, updated_at, title_id, external_id, size_on_disk "
      "FROM games WHERE platform = ?1 AND app_id = ?2");
  st->bind(1, platform).bind(2, id);
  // Fails the test, naming platform and id, when no row matches.
  EXPECT_TRUE(*st->step()) << platform << " " << id;
  return {st->text(0),  st->int64(1),     st->int64(2),    st->int64(3),
          st->int64(4), st->opt_int64(5), st->opt_text(6), st->int64(7)};
}

TEST(LibraryStoreTest, UpsertKeepsUserChoicesAndMarksMissingGames) {
  Database db = open_test_database();
  // Timestamp 100 becomes both first_seen_at and updated_at of the two new rows.
  ASSERT_TRUE(upsert_library_games(db, "steam", {game(10, "Alpha"), game(20, "Beta")}, nullptr, 100));
  ASSERT_TRUE(db.exec("UPDATE games SET ignored = 1 WHERE app_id = 10"));
  // The caller gives no title id, yet the insert fills one in; the test checks that it survives
  // later upserts.
  auto title = row(db, "steam", 10).title_id;
  ASSERT_TRUE(title.has_value());

  // Second scan: Alpha is gone, Beta renamed.
  ASSERT_TRUE(upsert_library_games(db, "steam", {game(20, "Beta Two")}, nullptr, 200));
  Row alpha = row(db, "steam", 10);
  EXPECT_EQ(alpha.installed, 0);
  // Being marked uninstalled leaves updated_at alone: it stays at the first scan's 100, not 200.
  EXPECT_EQ(alpha.updated, 100);
  Row beta = row(db, "steam", 20);
  EXPECT_EQ(beta.name, "Beta Two");
  EXPECT_EQ(beta.installed, 1);
  EXPECT_EQ(beta.first_seen, 100);
  EXPECT_EQ(beta.updated, 200);

  // Alpha comes back: installed again, first_seen_at, ignored and title kept.
  ASSERT_TRUE(upsert_library_games(db, "steam", {game(10, "Alpha")}, nullptr, 300));
  alpha = row(db, "steam", 10);
  EXPECT_EQ(alpha.installed, 1);
  EXPECT_EQ(alpha.first_seen, 100);
  EXPECT_EQ(alpha.ignored, 1);
  EXPECT_EQ(alpha.title_id, title);
  // Beta is absent from this third scan, so it goes uninstalled in turn.
  EXPECT_EQ(row(db, "steam", 20).installed, 0);
}

TEST(LibraryStoreTest, DefaultIgnoredSteamToolsAndOtherPlatforms) {
  Database db = open_test_database();
  ASSERT_TRUE(
      upsert_library_games(db, "steam", {game(431960, "Wallpaper"), game(250820, "VR"), game(5, "G")}, nullptr, 1));
  // Same app number on another platform: the default ignore applies only to the Steam row, since
  // rows are keyed by platform and app_id.
  ASSERT_TRUE(upsert_library_games(db, "epic", {game(431960, "Epic same number")}, nullptr, 1));
  EXPECT_EQ(row(db, "steam", 431960).ignored, 1);
  EXPECT_EQ(row(db, "steam", 250820).ignored, 1);
  EXPECT_EQ(row(db, "steam", 5).ignored, 0);
  EXPECT_EQ(row(db, "epic", 431960).ignored, 0);
  // An existing row keeps what it has.
  ASSERT_TRUE(db.exec("UPDATE games SET ignored = 0 WHERE platform = 'steam' AND app_id = 431960"));
  // The default applies only on insert; an existing row's ignored value is left as the user set
  // it.
  ASSERT_TRUE(upsert_library_games(db, "steam", {game(431960, "Wallpaper")}, nullptr, 2));
  EXPECT_EQ(row(db, "steam", 431960).ignored, 0);
  // The Steam scans never touched the Epic row.
  EXPECT_EQ(row(db, "epic", 431960).installed, 1);
}

TEST(LibraryStoreTest, ExternalIdsSizesAndDuplicates) {
  Database db = open_test_database();
  std::vector<std::string> ids = {"AppOne"};
  LibraryGame big = game(1, "One");
  // UINT64_MAX read back as a signed 64-bit integer is -1, which is what the size check below
  // expects.
  big.size_on_disk = UINT64_MAX;  // stored as the same 64 bits
  // The ids pair with the games by position: "AppOne" goes to game 1, and game 2 has no entry, so
  // its external_id stays NULL.
  ASSERT_TRUE(upsert_library_games(db, "epic", {big, game(2, "Two")}, &ids, 1));
  EXPECT_EQ(row(db, "epic", 1).external_id, "AppOne");
  EXPECT_EQ(row(db, "epic", 1).size, -1);
  EXPECT_EQ(row(db, "epic", 2).external_id, std::nullopt);  // list shorter than the games
  // A null list leaves the stored external_id untouched; a supplied list replaces it, as the next
  // call shows.
  ASSERT_TRUE(upsert_library_games(db, "epic", {game(1, "One")}, nullptr, 2));
  EXPECT_EQ(row(db, "epic", 1).external_id, "AppOne");  // no id supplied: kept
  std::vector<std::string> other = {"Renamed"};
  ASSERT_TRUE(upsert_library_games(db, "epic", {game(1, "One")}, &other, 3));
  EXPECT_EQ(row(db, "epic", 1).external_id, "Renamed");
  // The same id twice: the later entry wins.
  ASSERT_TRUE(upsert_library_games(db, "steam", {game(7, "First"), game(7, "Second")}, nullptr, 4));
  EXPECT_EQ(row(db, "steam", 7).name, "Second");
}

TEST(LibraryStoreTest, EmptyListMarksAllUninstalledAndFailureRollsBack) {
  Database db = open_test_database();
  ASSERT_TRUE(upsert_library_games(db, "steam", {game(1, "A"), game(2, "B")}, nullptr, 1));
  // An empty list is still a full scan: every stored Steam row drops to installed 0.
  ASSERT_TRUE(upsert_library_games(db, "steam", {}, nullptr, 2));
  EXPECT_EQ(row(db, "steam", 1).installed, 0);
  EXPECT_EQ(row(db, "steam", 2).installed, 0);

  ASSERT_TRUE(upsert_library_games(db, "steam", {game(1, "A")}, nullptr, 3));
  // A trigger makes the second insert fail: nothing of the call may remain.
  ASSERT_TRUE(
      db.exec("CREATE TRIGGER fail_b BEFORE INSERT ON games WHEN NEW.app_id = 3 "
              "BEGIN SELECT RAISE(ABORT, 'kaputt'); END"));
  // In one transaction B would be reinstalled and C inserted; the trigger aborts C, so B's change
  // is rolled back and A, left over from the previous call, stays installed.
  auto r = upsert_library_games(db, "steam", {game(2, "B"), game(3, "C")}, nullptr, 4);
  ASSERT_FALSE(r);
  // The displayed error is the fixed prefix followed by the trigger's message.
  EXPECT_EQ(r.error().display(), "Datenbankfehler: kaputt");
  EXPECT_EQ(row(db, "steam", 1).installed, 1);
  EXPECT_EQ(row(db, "steam", 2).installed, 0);
  // BEGIN would fail if the failed call had left its transaction open.
  EXPECT_TRUE(db.exec("BEGIN; COMMIT;"));  // no transaction left open
}

}  // namespace
