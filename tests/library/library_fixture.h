/*
 * Gives each library test a fresh temp folder, its own test database and mutex, a fake clock and
 * fake Steam and Epic locators, all bound into one LibraryContext that the scan functions take.
 * Helpers write Steam manifests and install folders on disk and read names or counts back.
 */
#pragma once
// A temporary home with Steam and Epic trees, a test database and the scan context.
#include <gtest/gtest.h>

#include <mutex>

#include "db/sqlite.h"
#include "library/library_state.h"
#include "support/library_fakes.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

class LibraryFixture : public ::testing::Test {
 protected:
  TempDir tmp;
  Database db = open_test_database();
  Mutex db_mutex;
  FakeClock clock;
  FakeSteamLocator steam;
  FakeEpicLocator epic;
  LibraryState state;
  // Declared after every member it refers to, so all of them are constructed before it binds to
  // them; moving it higher would bind references to objects not yet built.
  LibraryContext ctx{state, db_mutex, db, clock, steam, epic};

  // Lines for an empty name or installdir are left out, so tests can write incomplete manifests;
  // extra is pasted unquoted and defaults to StateFlags 4 and SizeOnDisk 1000, so callers can pass
  // any raw key pairs.
  static std::string acf(const std::string& appid, const std::string& name, const std::string& installdir,
                         const std::string& extra = "\"StateFlags\" \"4\" \"SizeOnDisk\" \"1000\"") {
    std::string out = "\"AppState\"\n{\n\t\"appid\"\t\t\"" + appid + "\"\n";
    if (!name.empty()) out += "\t\"name\"\t\t\"" + name + "\"\n";
    if (!installdir.empty()) out += "\t\"installdir\"\t\t\"" + installdir + "\"\n";
    return out + "\t" + extra + "\n}\n";
  }
  // A manifest plus an install folder holding `exe`.
  void add_steam_game(const std::filesystem::path& lib, const std::string& appid, const std::string& name,
                      const std::string& dir, const std::string& exe = "") {
    write_file(lib / "steamapps" / ("appmanifest_" + appid + ".acf"), acf(appid, name, dir));
    std::filesystem::create_directories(lib / "steamapps/common" / dir);
    if (!exe.empty()) write_file(lib / "steamapps/common" / dir / exe, "");
  }
  std::vector<std::string> names(const std::vector<LibraryGame>& games) {
    std::vector<std::string> out;
    for (const auto& g : games) out.push_back(g.name);
    return out;
  }
  int64_t count(const std::string& sql) {
    auto st = db.prepare(sql);
    // Fails the test, naming the query, when it yields no row; column 0 is then read as the
    // result.
    EXPECT_TRUE(*st->step()) << sql;
    return st->int64(0);
  }
};
