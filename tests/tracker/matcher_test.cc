/*
 * Checks match_processes_to_games, which maps a snapshot of running processes to library games
 * through an index that index_game_executables builds from install folders and an executable-name
 * map. Each case compares the resulting app id to process count map: a process with a path belongs
 * to the deepest install folder holding it, cut at a folder boundary and ignoring case; one
 * without a path matches only by a name that maps to a single game. Store clients, ignored games,
 * folders that hold every process and an empty index yield nothing. load_ignored_app_ids is
 * checked against the games table, per platform.
 */
#include "tracker/matcher.h"

#include <gtest/gtest.h>

#include "support/test_db.h"

namespace {

// Only id, name and install path are set; every other field keeps its default.
LibraryGame game(uint32_t id, std::string name, std::string path) {
  LibraryGame g;
  g.app_id = id;
  g.name = std::move(name);
  g.install_path = std::move(path);
  return g;
}

// "/games/Foo2" shares the text prefix "/games/Foo" to test the folder boundary, and Inner sits
// inside Foo so the deeper folder must win.
GameExecutableIndex make_index() {
  std::vector<LibraryGame> games = {
      game(1, "Foo", "/games/Foo"),
      game(2, "Foo Two", "/games/Foo2"),
      game(3, "Inner", "/games/Foo/dlc/Inner"),
      game(4, "Shared A", "/games/SharedA"),
      game(5, "Shared B", "/games/SharedB"),
  };
  ExeGameMap exes;
  add_to_exe_map(exes, {"foo.exe"}, 1);
  // launcher.exe goes to both 4 and 5, so its name is shared and must never match on its own.
  add_to_exe_map(exes, {"launcher.exe"}, 4);
  add_to_exe_map(exes, {"launcher.exe"}, 5);
  // steam.exe is mapped to game 2, yet the cases expect the client to match nothing, even inside
  // game 2's folder.
  add_to_exe_map(exes, {"steam.exe"}, 2);
  return index_game_executables(games, exes);
}

// The fourth field is left empty and the pid defaults to 100; only "two processes count two" needs
// distinct pids.
ProcessInfo proc(std::string exe, std::optional<std::string> path, uint32_t pid = 100) {
  return ProcessInfo{std::move(exe), std::move(path), pid, std::nullopt};
}

TEST(Matcher, Table) {
  const GameExecutableIndex index = make_index();
  struct Case {
    const char* what;
    std::vector<ProcessInfo> processes;
    IgnoredIds ignored;
    // Games with no matched process are absent, so an empty map means nothing matched.
    std::map<int64_t, uint64_t> expected;  // app id -> process count
  } cases[] = {
      {"inside install folder", {proc("Foo.exe", "/games/Foo/bin/Foo.exe")}, {}, {{1, 1}}},
      {"native executable", {proc("foo_linux", "/games/Foo/foo_linux")}, {}, {{1, 1}}},
      {"two processes count two", {proc("a", "/games/Foo/a", 1), proc("b", "/games/Foo/b", 2)}, {}, {{1, 2}}},
      {"prefix boundary foo vs foo2", {proc("Foo.exe", "/games/Foo2/Foo.exe")}, {}, {{2, 1}}},
      {"case of the path", {proc("x", "/GAMES/foo/X")}, {}, {{1, 1}}},
      {"nested install wins", {proc("i", "/games/Foo/dlc/Inner/i")}, {}, {{3, 1}}},
      {"steam client in a game folder", {proc("Steam.exe", "/games/Foo2/Steam.exe")}, {}, {}},
      {"native steam client", {proc("steam", "/games/Foo2/steam")}, {}, {}},
      {"epic client", {proc("EpicWebHelper.exe", "/games/Foo/EpicWebHelper.exe")}, {}, {}},
      {"known name outside every folder", {proc("foo.exe", "/elsewhere/foo.exe")}, {}, {}},
      {"no path, unique name", {proc("FOO.EXE", std::nullopt)}, {}, {{1, 1}}},
      {"no path, native unique name", {proc("foo", std::nullopt)}, {}, {{1, 1}}},
      {"no path, shared name", {proc("launcher.exe", std::nullopt)}, {}, {}},
      {"no path, unknown name", {proc("bar.exe", std::nullopt)}, {}, {}},
      {"ignored game", {proc("Foo.exe", "/games/Foo/Foo.exe")}, {1}, {}},
      {"empty snapshot", {}, {}, {}},
  };
  for (const auto& c : cases) {
    GameMatches m = match_processes_to_games(index, c.processes, c.ignored);
    std::map<int64_t, uint64_t> got;
    for (const auto& [id, g] : m) {
      got[id] = g.process_count;
      // at() throws if a matched id has no name in the index, which fails the test; PC matches
      // also never carry a device.
      EXPECT_EQ(g.name, index.names.at(static_cast<uint32_t>(id))) << c.what;
      EXPECT_FALSE(g.device) << c.what;
    }
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

// However a folder like "/" or "/usr" got into an index, no process is taken for its game: every
// process runs inside it. A real game beside them is still found.
TEST(Matcher, NeverTakesAFolderThatHoldsEveryProcess) {
  // "/home/" keeps its trailing slash, and no executable map is given, so only folders can match.
  const GameExecutableIndex index = index_game_executables(
      {game(1, "Root", "/"), game(2, "Usr", "/usr"), game(3, "Home", "/home/"), game(4, "Foo", "/games/Foo")}, {});
  const std::pair<const char*, std::optional<uint32_t>> cases[] = {
      {"/usr/bin/bash", std::nullopt}, {"/usr/lib/x/y", std::nullopt}, {"/home/player/game.bin", std::nullopt},
      {"/bash", std::nullopt},         {"/tmp/a", std::nullopt},       {"/games/Foo/bin/foo", 4},
  };
  for (const auto& [path, expected] : cases) {
    GameMatches m = match_processes_to_games(index, {proc("x", path)}, {});
    std::optional<uint32_t> got;
    // A single-process snapshot matches at most one game here, so the first key is the match.
    if (!m.empty()) got = static_cast<uint32_t>(m.begin()->first);
    EXPECT_EQ(got, expected) << path;
  }
}

TEST(Matcher, EmptyIndexMatchesNothing) {
  // A default-constructed index has no games and no names.
  EXPECT_TRUE(match_processes_to_games({}, {proc("Foo.exe", "/games/Foo/Foo.exe")}, {}).empty());
}

TEST(Matcher, IgnoredIdsFromTheLibrary) {
  Database db = open_test_database();
  ASSERT_TRUE(
      db.exec("INSERT INTO games (platform, app_id, name, ignored, first_seen_at, updated_at) VALUES "
              "('steam', 1, 'A', 1, 0, 0), ('steam', 2, 'B', 0, 0, 0), ('epic', 3, 'C', 1, 0, 0)"));
  // Rows are filtered by platform: steam's unignored row 2 and epic's row 3 stay out of steam's
  // set.
  EXPECT_EQ(*load_ignored_app_ids(db, "steam"), (IgnoredIds{1}));
  EXPECT_EQ(*load_ignored_app_ids(db, "epic"), (IgnoredIds{3}));
  // 4294967296 is 2^32, one past the uint32 range, so loading yields no value rather than a
  // truncated id.
  ASSERT_TRUE(db.exec("UPDATE games SET app_id = 4294967296 WHERE app_id = 1"));
  EXPECT_FALSE(load_ignored_app_ids(db, "steam"));
}

}  // namespace
