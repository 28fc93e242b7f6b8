/*
 * Tests how game executables are found and keyed. collect_game_executables walks an install folder
 * to a bounded depth and returns lower-cased .exe names. It skips redistributable folders, helper
 * programs and links, and names native ELF executables "<name>.exe". walk_install_dir is the
 * recursive step, with a limit on names. normalize_path_key, exe_name_key and
 * index_game_executables build the lookup keys and the folder-to-game map, and
 * is_too_broad_install_folder decides which folders are refused.
 */
#include "library/exe_index.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <tuple>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The set's order is not assumed; sorting makes the comparison fixed.
std::vector<std::string> sorted(const ExeNameSet& s) {
  std::vector<std::string> v(s.begin(), s.end());
  std::ranges::sort(v);
  return v;
}

// Expected: depth 4 is kept and depth 5 is not; Redist, _CommonRedist and DirectX are skipped but
// redist2 is not; the crash handler, setup and launcher are dropped; linked folders and files are
// not followed; .bak and .txt files do not count.
TEST(ExeIndexTest, CollectsExecutablesWithinBounds) {
  TempDir t;
  fs::path g = t / "Game";
  write_file(g / "Game.EXE", "");
  write_file(g / "game.exe.bak", "");
  write_file(g / "readme.txt", "");
  write_file(g / "a/b/c/d/Deep4.exe", "");    // 4 levels below: collected
  write_file(g / "a/b/c/d/e/Deep5.exe", "");  // 5 levels below: not
  write_file(g / "Redist/r.exe", "");
  write_file(g / "_CommonRedist/c.exe", "");
  write_file(g / "DirectX/d.exe", "");
  write_file(g / "redist2/in_redist2.exe", "");
  write_file(g / "UnityCrashHandler64.exe", "");
  write_file(g / "setup.exe", "");
  write_file(g / "launcher.exe", "");
  write_file(t / "outside/linked.exe", "");
  fs::create_directory_symlink(t / "outside", g / "link_dir");
  fs::create_symlink(t / "outside/linked.exe", g / "link.exe");
  // Native Linux build: ELF with an execute bit becomes "<name>.exe"; a script or a library not.
  write_file(g / "GameBin.x86_64", std::string("\x7f"
                                               "ELF\x02\x01",
                                               6));
  // The ELF magic plus an execute bit makes it count, as gamebin.x86_64.exe.
  fs::permissions(g / "GameBin.x86_64", fs::perms::owner_exec, fs::perm_options::add);
  // A script with an execute bit is not ELF, so it is left out.
  write_file(g / "run.sh", "#!/bin/sh\n");
  fs::permissions(g / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
  write_file(g / "noexec", std::string("\x7f"
                                       "ELF",
                                       4));
  write_file(g / "libfoo.so", std::string("\x7f"
                                          "ELF",
                                          4));
  // A .so stays out even with the ELF magic and an execute bit, as does noexec, which has no bit.
  fs::permissions(g / "libfoo.so", fs::perms::owner_exec, fs::perm_options::add);

  EXPECT_EQ(sorted(collect_game_executables(g)),
            (std::vector<std::string>{"deep4.exe", "game.exe", "gamebin.x86_64.exe", "in_redist2.exe"}));
}

TEST(ExeIndexTest, NameBoundIsCheckedOnlyWhenEnteringAFolder) {
  TempDir t;
  for (int i = 0; i < 600; ++i) write_file(t / "g" / ("e" + std::to_string(i) + ".exe"), "");
  ExeNameSet names;
  // Started with an empty set, the walk reads all 600 names, even past the limit of 500.
  walk_install_dir(t / "g", 0, names);
  EXPECT_EQ(names.size(), 600u);  // a folder that is entered is listed whole

  write_file(t / "late/late.exe", "");
  // The set already holds 600 names, so this folder is not read at all.
  walk_install_dir(t / "late", 1, names);  // entered with more than 500 names: returns at once
  EXPECT_FALSE(names.contains("late.exe"));
}

TEST(ExeIndexTest, MissingFolderGivesNothing) { EXPECT_TRUE(collect_game_executables("/nonexistent/folder").empty()); }

TEST(ExeIndexTest, NormalizeAndIndex) {
  EXPECT_EQ(normalize_path_key("/Games/Foo/"), "/games/foo");
  // Lower-casing covers non-ASCII letters, and repeated trailing slashes all go.
  EXPECT_EQ(normalize_path_key("/Games/ÄBC//"), "/games/äbc");
  // Appends .exe only when it is missing, and lower-cases either way.
  EXPECT_EQ(exe_name_key("Game"), "game.exe");
  EXPECT_EQ(exe_name_key("Game.EXE"), "game.exe");

  TempDir t;
  fs::create_directories(t / "real/foo/dlc");
  fs::create_directory_symlink(t / "real", t / "alias");
  auto game = [](uint32_t id, std::string name, fs::path path) {
    LibraryGame g;
    g.app_id = id;
    g.name = std::move(name);
    g.install_path = path.string();
    return g;
  };
  // Folder foo appears twice, through the alias and directly.
  std::vector<LibraryGame> games = {game(1, "Foo", t / "alias/foo"), game(2, "Foo DLC", t / "real/foo/dlc/"),
                                    game(1, "Foo later", t / "real/foo")};
  ExeGameMap map{{"foo.exe", {1}}};
  GameExecutableIndex idx = index_game_executables(games, map);
  // Expected keys use the canonical temp path, since the alias link is resolved.
  std::string real = normalize_path_key(fs::canonical(t.path()).string());
  // Links resolved; a folder listed twice belongs to the first game listed with it.
  EXPECT_EQ(idx.install_prefixes,
            (decltype(idx.install_prefixes){{real + "/real/foo/dlc/", 2u}, {real + "/real/foo/", 1u}}));
  // The name map keeps the last name given for an id, while the folder map keeps the first game.
  EXPECT_EQ(idx.names.at(1), "Foo later");
  // The executable map is passed through unchanged.
  EXPECT_EQ(idx.exe_games, map);
}

TEST(ExeIndexTest, FoldersTooBroadForAGame) {
  // Each case gives a folder, a home and whether the folder is too broad. Refused: root, empty, a
  // top-level folder with or without a slash, home itself and a parent of home. Kept: two-level
  // folders, folders under home, names that only share a prefix with home, and Windows paths.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"/", "", true},
      {"", "", true},
      {"/usr", "", true},
      {"/usr/", "", true},
      {"/usr/games", "", false},
      {"/home/u", "/home/u", true},
      {"/home/u/", "/home/u", true},
      {"/home", "/home/u/", true},
      {"/home/u/Games", "/home/u", false},
      {"/home/user", "/home/u", false},
      {"/home/u", "/home/user", false},
      {"D:\\Games\\X", "/home/u", false},
  };
  for (const auto& [folder, home, broad] : cases)
    EXPECT_EQ(is_too_broad_install_folder(folder, home), broad) << folder << " with home " << home;
}

}  // namespace
