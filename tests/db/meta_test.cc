/*
 * Checks the meta settings helpers. These cover how a stored text decodes into a boolean or AFK
 * minutes, with fixed results for a missing value or a failed read, and whether meta_set
 * overwrites and meta_get reads back on a test database. The last test checks AppError's display
 * text.
 */
#include "db/meta.h"

#include <gtest/gtest.h>

#include "db/meta_keys.h"
#include "support/test_db.h"

namespace {

using Read = AppResult<std::optional<std::string>>;

// A successful read that found the text v.
Read stored(const char* v) { return std::optional<std::string>(v); }
// A successful read that found no row.
const Read kMissing = std::optional<std::string>();
// A read that failed with a database error.
const Read kFailed = std::unexpected(AppError::database("database is locked"));

// Only the exact texts "1" and "0" override the default. Every other text, such as "false", "yes",
// "" or "01", and any missing or failed read, returns the default passed in.
TEST(Meta, BooleanDecoding) {
  struct Case {
    Read read;
    bool default_on_result;
    bool default_off_result;
  } cases[] = {
      {kMissing, true, false},     {kFailed, true, false},         {stored("1"), true, true},
      {stored("0"), false, false}, {stored("false"), true, false}, {stored("yes"), true, false},
      {stored(""), true, false},   {stored("01"), true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(meta_decode_bool(c.read, true), c.default_on_result) << (c.read && *c.read ? **c.read : "<none>");
    EXPECT_EQ(meta_decode_bool(c.read, false), c.default_off_result) << (c.read && *c.read ? **c.read : "<none>");
  }
}

// Only 10, 15, 30 and 60 are accepted, with at most one leading '+'. 4294967306 is 2^32 + 10 and
// gives 0 rather than wrapping to 10, and so does any other value, including a missing or failed
// read.
TEST(Meta, AfkMinutesDecoding) {
  struct Case {
    Read read;
    uint32_t minutes;
  } cases[] = {
      {stored("10"), 10}, {stored("15"), 15},  {stored("+15"), 15}, {stored("30"), 30}, {stored("60"), 60},
      {stored("20"), 0},  {stored("abc"), 0},  {stored("-10"), 0},  {stored(" 10"), 0}, {stored("4294967306"), 0},
      {stored(""), 0},    {stored("++10"), 0}, {kMissing, 0},       {kFailed, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(meta_decode_afk_minutes(c.read), c.minutes);
}

TEST(Meta, SetOverwritesAndGetReadsBack) {
  Database db = open_test_database();
  // A missing key reads as nullopt, so meta_get_bool returns whichever default it is given.
  EXPECT_EQ(meta_get(db, meta_key::kCloseToTray).value(), std::nullopt);
  EXPECT_TRUE(meta_get_bool(db, meta_key::kCloseToTray, true));
  EXPECT_FALSE(meta_get_bool(db, meta_key::kTrackingPaused, false));

  ASSERT_TRUE(meta_set(db, meta_key::kAfkMinutes, "15"));
  ASSERT_TRUE(meta_set(db, meta_key::kAfkMinutes, "30"));
  EXPECT_EQ(meta_get(db, meta_key::kAfkMinutes).value(), "30");
  // Counting rows shows the second meta_set replaced the first rather than adding a row.
  auto rows = db.prepare("SELECT count(*) FROM meta WHERE key = 'afk_minutes'");
  ASSERT_TRUE(rows->step().value());
  EXPECT_EQ(rows->int64(0), 1);

  ASSERT_TRUE(meta_set_bool(db, meta_key::kCloseToTray, false));
  EXPECT_FALSE(meta_get_bool(db, meta_key::kCloseToTray, true));
}

// Only database errors get the "Datenbankfehler: " prefix; message errors display their text as
// is.
TEST(AppErrorDisplay, DatabaseIsPrefixedMessageIsNot) {
  EXPECT_EQ(AppError::database("database is locked").display(), "Datenbankfehler: database is locked");
  EXPECT_EQ(AppError::message("Unbekannter Status: x").display(), "Unbekannter Status: x");
}

}  // namespace
