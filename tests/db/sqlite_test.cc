#include "db/sqlite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

Database numbers_database() {
  auto db = Database::open(":memory:");
  EXPECT_TRUE(db);
  EXPECT_TRUE(db->exec("CREATE TABLE n (v INTEGER); INSERT INTO n VALUES (1), (2), (3)"));
  return std::move(*db);
}

std::vector<int64_t> values_above(Database& db, int64_t floor) {
  auto stmt = db.prepare_cached("SELECT v FROM n WHERE v > ?1 ORDER BY v");
  EXPECT_TRUE(stmt);
  stmt->bind(1, floor);
  std::vector<int64_t> out;
  while (stmt->step().value_or(false)) out.push_back(stmt->int64(0));
  return out;
}

TEST(StatementCache, KeepsOneStatementPerTextAndLendsASecondWhileTheFirstIsInUse) {
  Database db = numbers_database();
  sqlite3_stmt* first = nullptr;
  sqlite3_stmt* second = nullptr;
  {
    auto a = db.prepare_cached("SELECT v FROM n");
    ASSERT_TRUE(a);
    first = a->handle();
    auto b = db.prepare_cached("SELECT v FROM n");  // `a` is still in use
    ASSERT_TRUE(b);
    second = b->handle();
    EXPECT_NE(second, first);
  }
  auto again = db.prepare_cached("SELECT v FROM n");
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->handle() == first || again->handle() == second);
  auto other = db.prepare_cached("SELECT v FROM n WHERE v = 2");
  ASSERT_TRUE(other);
  EXPECT_NE(other->handle(), again->handle());
}

// A statement left in the middle of its rows, or with a binding, comes back as if new.
TEST(StatementCache, ReturnedStatementsAreResetAndUnbound) {
  Database db = numbers_database();
  {
    auto stmt = db.prepare_cached("SELECT v FROM n WHERE v > ?1 ORDER BY v");
    ASSERT_TRUE(stmt);
    stmt->bind(1, 1);
    ASSERT_EQ(stmt->step().value_or(false), true);  // one row read, two left
  }
  {
    auto stmt = db.prepare_cached("SELECT v FROM n WHERE v > ?1 ORDER BY v");
    ASSERT_TRUE(stmt);
    // Unbound ?1 is NULL: no row is greater than NULL.
    EXPECT_EQ(stmt->step().value_or(true), false);
  }
  EXPECT_EQ(values_above(db, 0), (std::vector<int64_t>{1, 2, 3}));
  // The reset released the read: a write goes through.
  EXPECT_TRUE(db.exec("INSERT INTO n VALUES (4)"));
  EXPECT_EQ(values_above(db, 2), (std::vector<int64_t>{3, 4}));
}

TEST(StatementCache, FailedPrepareAndSchemaChange) {
  Database db = numbers_database();
  auto bad = db.prepare_cached("SELECT nope FROM n");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().display().find("nope"), std::string::npos);
  EXPECT_EQ(values_above(db, 1), (std::vector<int64_t>{2, 3}));
  ASSERT_TRUE(db.exec("DROP TABLE n; CREATE TABLE n (v INTEGER); INSERT INTO n VALUES (7)"));
  EXPECT_EQ(values_above(db, 1), (std::vector<int64_t>{7}));
}

// The cache moves with the connection; a statement still held when its connection closes is
// finalized by its holder.
TEST(StatementCache, MovesWithTheConnectionAndOutlivesIt) {
  Database db = numbers_database();
  EXPECT_EQ(values_above(db, 2), (std::vector<int64_t>{3}));
  Database moved = std::move(db);
  EXPECT_EQ(values_above(moved, 2), (std::vector<int64_t>{3}));
  auto held = moved.prepare_cached("SELECT COUNT(*) FROM n");
  ASSERT_TRUE(held);
  Statement kept = std::move(*held);
  EXPECT_EQ(kept.step().value_or(false), true);
  EXPECT_EQ(kept.int64(0), 3);
  moved = numbers_database();  // the old connection closes while `kept` lives
  EXPECT_EQ(values_above(moved, 2), (std::vector<int64_t>{3}));
}

TEST(Database, ReadingAFileLargerThanThePageCacheKeepsOnlyTheCacheInMemory) {
  const auto file = std::filesystem::temp_directory_path() / ("orrelin-cache-" + std::to_string(::getpid()) + ".db");
  std::filesystem::remove(file);
  {
    auto db = Database::open(file.string());
    ASSERT_TRUE(db);
    // About 8 MiB of rows, read back in full.
    ASSERT_TRUE(db->exec(
        "CREATE TABLE t (v TEXT); WITH RECURSIVE i(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM i WHERE n < 8000) "
        "INSERT INTO t SELECT printf('%.1000c', 'x') FROM i"));
    auto scan = db->prepare("SELECT length(v) FROM t");
    ASSERT_TRUE(scan);
    int64_t rows = 0;
    while (scan->step().value_or(false)) ++rows;
    EXPECT_EQ(rows, 8000);
    int used = 0, highwater = 0;
    ASSERT_EQ(sqlite3_db_status(db->handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highwater, 0), SQLITE_OK);
    // The pages plus SQLite's bookkeeping for each.
    EXPECT_LE(used, kPageCacheKib * 1024 * 5 / 4);
  }
  std::filesystem::remove(file);
}

}  // namespace
