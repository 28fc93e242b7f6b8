/*
 * Tests merging one game title into another and splitting a single platform entry off a title,
 * each on a fresh play database from the fixture. For every test, SetUp gives the source title two
 * store games, one PSN title and an epic session, and gives the target only its own PSN title. The
 * merge tests check that entries and sessions follow the source into the target, that the source
 * row is removed, and that a failed merge changes nothing. The split tests check the new title's
 * name, key and reuse. The last test covers update_game_ignored and its platform rule.
 */
#include "commands/title_merge.h"

#include <gtest/gtest.h>

#include "commands/ignored_games.h"
#include "db/session_records.h"
#include "support/play_fixture.h"

namespace {

// Returns the first column of the first row. It gives nullopt when preparing fails, when the step
// fails, or when the step yields no row. A failed prepare is also reported through EXPECT_TRUE, so
// the test fails even before the caller compares the result.
std::optional<int64_t> scalar(Database& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  EXPECT_TRUE(stmt.has_value());
  // value_or(false) folds a step error and an empty result into the same nullopt answer.
  if (!stmt || !stmt->step().value_or(false)) return std::nullopt;
  return stmt->opt_int64(0);
}

// db is a member initialiser, so the database exists before SetUp adds rows; the ids stay 0 until
// SetUp fills them.
class TitleMergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the source gets a play status; the target is made without one, and the merge tests
    // depend on that difference.
    source = add_title(db, "Doom Eternal", "doom eternal", "playing");
    target = add_title(db, "DOOM Eternal PS5", "doom eternal ps5");
    add_game(db, {.platform = "steam", .app_id = 782330, .name = "DOOM Eternal", .title_id = source});
    // A second store entry on the source; the session below is recorded against this epic entry
    // with app id 5.
    add_game(db, {.platform = "epic", .app_id = 5, .name = "DOOM Eternal", .title_id = source});
    // The source's PSN row id is kept because split_title_entry addresses PSN entries by their
    // psn_titles id.
    psn = add_psn_title(db, {.np_title_id = "PPSA1", .title_id = source, .name = "DOOM Eternal"});
    add_psn_title(db, {.np_title_id = "PPSA2", .title_id = target, .name = "DOOM Eternal PS5"});
    // The session names only platform and app id. Its title_id is what the merge and split tests
    // read back to see it follow the entry.
    session = add_session(db, {.platform = "epic", .app_id = 5, .game_name = "DOOM", .started_at = 10, .ended_at = 20});
  }
  Database db = open_play_database();
  int64_t source = 0, target = 0, psn = 0, session = 0;
};

TEST_F(TitleMergeTest, MergeMovesEveryEntryAndItsSessions) {
  // The direction is source into target; the source is the one that disappears.
  auto r = merge_titles(db, source, target);
  ASSERT_TRUE(r.has_value()) << r.error().display();
  // 2 = the steam and epic games that came from the source, since the target had none.
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM games WHERE title_id = " + std::to_string(target)), 2);
  // 2 = the source's PPSA1 plus the target's own PPSA2.
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM psn_titles WHERE title_id = " + std::to_string(target)), 2);
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM game_titles WHERE id = " + std::to_string(source)), 0);
  auto record = load_session_by_id(db, session);
  ASSERT_TRUE(record && *record);
  EXPECT_EQ((*record)->title_id, target);
  // The target had no play status and takes the source's.
  auto status = db.prepare("SELECT play_status FROM game_titles WHERE id = ?1");
  status->bind(1, target);
  ASSERT_TRUE(status->step().value_or(false));
  EXPECT_EQ(status->opt_text(0), "playing");
}

TEST_F(TitleMergeTest, TargetKeepsItsOwnPlayStatus) {
  // Gives the target a status of its own first, so the merge has to keep it instead of taking the
  // source's 'playing'.
  exec_sql(db, "UPDATE game_titles SET play_status = 'finished' WHERE id = " + std::to_string(target));
  ASSERT_TRUE(merge_titles(db, source, target).has_value());
  auto status = db.prepare("SELECT play_status FROM game_titles WHERE id = ?1");
  status->bind(1, target);
  ASSERT_TRUE(status->step().value_or(false));
  EXPECT_EQ(status->opt_text(0), "finished");
}

TEST_F(TitleMergeTest, MergeRefusals) {
  // Every refusal is checked for its message, and the count afterwards shows that none of them
  // deleted a title.
  struct Case {
    int64_t source, target;
    std::string text;
  } cases[] = {
      {source, source, "Ein Spiel kann nicht mit sich selbst zusammengeführt werden."},
      {4711, target, "Spiel nicht gefunden."},
      {source, 4711, "Spiel nicht gefunden."},
  };
  for (const Case& c : cases) {
    auto r = merge_titles(db, c.source, c.target);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().display(), c.text);
  }
  // Still the fixture's two titles, so no refused call removed the source.
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM game_titles"), 2);
}

TEST_F(TitleMergeTest, FailedMergeRollsBackAndAnswersTheMessageAlone) {
  // The merge has to delete the source row, so this trigger makes it fail. The counts below show
  // that any entries it had moved were put back.
  exec_sql(db, "CREATE TRIGGER bad BEFORE DELETE ON game_titles BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
  auto r = merge_titles(db, source, target);
  ASSERT_FALSE(r.has_value());
  // The error carries only the trigger's raw message, with nothing added in front.
  EXPECT_EQ(r.error().display(), "gesperrt");
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM games WHERE title_id = " + std::to_string(source)), 2);
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM psn_titles WHERE title_id = " + std::to_string(source)), 1);
}

TEST_F(TitleMergeTest, SplitMovesOneEntryIntoATitleOfItsOwn) {
  // Padding the name with spaces shows that the split title's name is trimmed.
  exec_sql(db, "UPDATE games SET name = '  DOOM Eternal (Epic)  ' WHERE platform = 'epic'");
  // The arguments are the platform, the entry's local id (the app id for store entries) and the
  // created_at value for the new title.
  auto r = split_title_entry(db, "epic", 5, 1234);
  ASSERT_TRUE(r.has_value()) << r.error().display();
  const int64_t split = *r;
  auto row = db.prepare("SELECT name, name_key, created_at, play_status FROM game_titles WHERE id = ?1");
  row->bind(1, split);
  ASSERT_TRUE(row->step().value_or(false));
  EXPECT_EQ(row->text(0), "DOOM Eternal (Epic)");
  // '  DOOM Eternal (Epic)  ' keys to the lower-cased words 'doom eternal epic', followed by '#',
  // the platform, ':' and the local id, giving '#epic:5'.
  EXPECT_EQ(row->text(1), "doom eternal epic#epic:5");
  EXPECT_EQ(row->int64(2), 1234);
  // The split title starts with no play status and does not copy the source's 'playing'.
  EXPECT_TRUE(row->is_null(3));
  EXPECT_EQ(scalar(db, "SELECT title_id FROM games WHERE platform = 'epic' AND app_id = 5"), split);
  // The epic session moves with its entry to the split title.
  EXPECT_EQ((*load_session_by_id(db, session))->title_id, split);
}

TEST_F(TitleMergeTest, SplitAgainReusesTheTitleWithTheKey) {
  // For psn the local id is the psn_titles row id, not an app id.
  auto first = split_title_entry(db, "psn", psn, 1);
  ASSERT_TRUE(first.has_value());
  const int64_t split = *first;
  // Move the entry back without deleting the split title, then split again.
  exec_sql(db, "UPDATE psn_titles SET title_id = " + std::to_string(source) + " WHERE id = " + std::to_string(psn));
  // The entry gets the same '#psn:<id>' key again, so the split title already holding that key is
  // returned instead of a new one.
  auto again = split_title_entry(db, "psn", psn, 2);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, split);
  // Exactly one title has a PSN split key, so no duplicate was made.
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM game_titles WHERE name_key LIKE '%#psn:%'"), 1);
}

TEST_F(TitleMergeTest, SplitRefusals) {
  // An entry with no title at all cannot be split; it counts as not found.
  add_game(db, {.platform = "steam", .app_id = 42, .name = "Loose", .title_id = std::nullopt});
  // A title with a single entry: splitting that only entry is refused with its own message.
  const int64_t lonely = add_title(db, "Lonely", "lonely");
  add_game(db, {.platform = "steam", .app_id = 43, .name = "Lonely", .title_id = lonely});
  struct Case {
    std::string platform;
    int64_t local_id;
    std::string text;
  } cases[] = {
      {"steam", 43, "Dieses Spiel hat nur einen Plattformeintrag."},
      {"steam", 42, "Plattformeintrag nicht gefunden."},
      {"steam", 4711, "Plattformeintrag nicht gefunden."},
      {"xbox", 5, "Plattformeintrag nicht gefunden."},
      {"Epic", 5, "Plattformeintrag nicht gefunden."},
      {"psn", 4711, "Plattformeintrag nicht gefunden."},
  };
  // Only the existing rows with exact platform words are found. 'Epic' fails on case, and 'xbox'
  // gives the same not-found text as a missing id.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform + " " + std::to_string(c.local_id));
    auto r = split_title_entry(db, c.platform, c.local_id, 1);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().display(), c.text);
  }
  // 3 = the fixture's two titles plus 'Lonely'; no refusal created a title.
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM game_titles"), 3);
}

TEST_F(TitleMergeTest, IgnoredEntries) {
  // With no platform given, the update acts on the steam entry with this app id.
  auto r = update_game_ignored(db, 782330, true, std::nullopt);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(scalar(db, "SELECT ignored FROM games WHERE platform = 'steam' AND app_id = 782330"), 1);
  // The same value again, and a missing row, still succeed.
  EXPECT_TRUE(update_game_ignored(db, 782330, true, "steam").has_value());
  // No steam entry has app id 5, so this matches no row and still succeeds. The epic row with that
  // app id stays 0.
  EXPECT_TRUE(update_game_ignored(db, 5, true, std::nullopt).has_value());
  EXPECT_EQ(scalar(db, "SELECT ignored FROM games WHERE platform = 'epic' AND app_id = 5"), 0);
  ASSERT_TRUE(update_game_ignored(db, 5, true, "epic").has_value());
  EXPECT_EQ(scalar(db, "SELECT ignored FROM games WHERE platform = 'epic' AND app_id = 5"), 1);
  ASSERT_TRUE(update_game_ignored(db, 782330, false, "steam").has_value());
  EXPECT_EQ(scalar(db, "SELECT ignored FROM games WHERE platform = 'steam' AND app_id = 782330"), 0);

  // Platform names must match exactly. 'psn' is refused even though PSN entries exist, 'Steam'
  // fails on case, and the empty name is refused too; each message echoes the name it got.
  for (const char* platform : {"psn", "Steam", ""}) {
    auto refused = update_game_ignored(db, 5, true, platform);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().display(), std::string("Unbekannte Plattform: ") + platform);
  }
}

}  // namespace
