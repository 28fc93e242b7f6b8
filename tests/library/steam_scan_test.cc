#include "library/steam_scan.h"

#include <algorithm>

#include "db/meta.h"
#include "library/library_fixture.h"
#include "base/log.h"

namespace fs = std::filesystem;

namespace {

class SteamScanTest : public LibraryFixture {};

TEST_F(SteamScanTest, SeveralLibrariesManifestsAndIndex) {
  fs::path root = tmp / "Steam";
  fs::path lib2 = tmp / "mnt/games";
  fs::create_directories(lib2 / "steamapps");
  steam.roots = {tmp / "nosteam", root};
  write_file(root / "steamapps/libraryfolders.vdf", R"("libraryfolders"
{
  "0" { "path" ")" + lib2.string() + R"(" "apps" { "10" "1" } }
  "1" { "path" ")" + root.string() + R"(/" }
  "2" "-1234"
  "3" ")" + (tmp / "old_style").string() + R"("
  "4" { "label" "no path" }
})");
  fs::create_directories(tmp / "old_style/steamapps");
  add_steam_game(lib2, "10", "beta", "Beta", "beta.exe");
  add_steam_game(root, "20", "Alpha", "Alpha", "Alpha.exe");
  add_steam_game(root, "30", "ålpha", "Alpha2", "shared.exe");
  add_steam_game(lib2, "30", "dup in later file", "Dup");  // lib2 is listed first, so its 30 wins
  add_steam_game(root, "228980", "Steamworks Common Redistributables", "Redist", "redist.exe");
  add_steam_game(root, "1493710", "Proton Experimental", "Proton - Experimental");
  add_steam_game(root, "2180100", "Proton Hotfix", "Proton Hotfix");
  write_file(root / "steamapps/common/Proton Hotfix/toolmanifest.vdf", "\"manifest\" {}");
  write_file(root / "steamapps/AppManifest_40.ACF", acf(" 40 ", "", "NoName"));
  write_file(root / "steamapps/appmanifest_50.acf.tmp", acf("50", "Tmp", "Tmp"));
  write_file(root / "steamapps/appmanifest_60.acf", acf("-5", "Bad", "Bad"));
  write_file(root / "steamapps/appmanifest_70.acf", acf("70", "No dir", ""));
  write_file(root / "steamapps/appmanifest_80.acf", acf("80", "   ", "Blank", "\"StateFlags\" \" 4\""));
  write_file(lib2 / "steamapps/common/Beta/shared.exe", "");

  RescanReport report = scan_steam_library(ctx);
  SteamScan scan = state.steam_scan.get();

  EXPECT_EQ(report.steam_path, root.string());
  ASSERT_EQ(scan.libraries, (std::vector<fs::path>{lib2, root.string() + "/", tmp / "old_style"}));
  EXPECT_EQ(report.library_count, 3u);
  // "dup in later file" (id 30 from lib2) comes first, so root's ålpha is dropped.
  EXPECT_EQ(names(scan.games), (std::vector<std::string>{"Alpha", "App 40", "App 80", "beta", "dup in later file"}));
  EXPECT_EQ(report.game_count, 5u);
  std::vector<std::string> expected_warnings = {"Manifest appmanifest_60.acf ist unvollständig und wurde übersprungen.",
                                                "Manifest appmanifest_70.acf ist unvollständig und wurde übersprungen."};
  auto sorted_warnings = report.warnings;
  std::ranges::sort(sorted_warnings);
  EXPECT_EQ(sorted_warnings, expected_warnings);

  const LibraryGame& beta = scan.games[3];
  EXPECT_EQ(beta.app_id, 10u);
  EXPECT_EQ(beta.install_path, (lib2 / "steamapps/common/Beta").string());
  EXPECT_EQ(beta.library_path, lib2.string());
  EXPECT_EQ(beta.state_flags, 4u);
  EXPECT_EQ(beta.size_on_disk, 1000u);
  EXPECT_EQ(scan.games[2].state_flags, 0u);  // " 4" is not trimmed

  GameExecutableIndex idx = state.steam_exe_index.get();
  EXPECT_EQ(idx.exe_games.at("beta.exe"), std::vector<uint32_t>{10});
  EXPECT_EQ(idx.exe_games.at("shared.exe"), std::vector<uint32_t>{10});
  EXPECT_EQ(idx.exe_games.at("alpha.exe"), std::vector<uint32_t>{20});
  EXPECT_FALSE(idx.exe_games.contains("redist.exe"));
  EXPECT_EQ(idx.names.at(10), "beta");

  EXPECT_EQ(count("SELECT COUNT(*) FROM games WHERE platform = 'steam' AND installed = 1"), 5);
  EXPECT_EQ(*meta_get(db, "last_scan_at").value(), std::to_string(clock.now));
}

// The poll recognises the running client by this path; the scan resolves it so the poll need not.
TEST_F(SteamScanTest, ResolvesTheClientBinary) {
  fs::path root = tmp / "Steam";
  fs::create_directories(root / "steamapps");
  write_file(root / "bin/steam-runtime-client", "");
  fs::create_directories(root / "ubuntu12_32");
  fs::create_symlink("../bin/steam-runtime-client", root / "ubuntu12_32/steam");
  steam.roots = {root};
  scan_steam_library(ctx);
  EXPECT_EQ(state.steam_scan.get().client_path, fs::canonical(root / "bin/steam-runtime-client").string());

  steam.roots = {};
  scan_steam_library(ctx);
  EXPECT_EQ(state.steam_scan.get().client_path, std::nullopt);
}

TEST_F(SteamScanTest, SortIsByLowerCaseBytesAndStable) {
  fs::path root = tmp / "Steam";
  steam.roots = {root};
  add_steam_game(root, "1", "beta", "b");
  add_steam_game(root, "2", "Alpha", "a");
  add_steam_game(root, "3", "ålpha", "c");
  SteamScan scan = read_steam_library(steam, nullptr);
  EXPECT_EQ(names(scan.games), (std::vector<std::string>{"Alpha", "beta", "ålpha"}));
  // libraryfolders.vdf is missing: a warning, and the Steam folder is the only library.
  ASSERT_EQ(scan.warnings.size(), 1u);
  EXPECT_TRUE(scan.warnings[0].starts_with("libraryfolders.vdf konnte nicht gelesen werden ("));
  EXPECT_TRUE(scan.warnings[0].ends_with("). Nur die Hauptbibliothek wird verwendet."));
  EXPECT_EQ(scan.libraries, std::vector<fs::path>{root});
}

TEST_F(SteamScanTest, MissingSteamMarksStoredGamesUninstalledAndStillRunsEpic) {
  fs::path root = tmp / "Steam";
  steam.roots = {root};
  add_steam_game(root, "1", "Game", "g");
  scan_steam_library(ctx);
  ASSERT_EQ(count("SELECT installed FROM games WHERE app_id = 1"), 1);

  steam.roots = {tmp / "gone"};
  clock.now += 10;
  RescanReport report = scan_steam_library(ctx);
  EXPECT_EQ(report.steam_path, std::nullopt);
  EXPECT_EQ(report.library_count, 0u);
  EXPECT_EQ(report.game_count, 0u);
  EXPECT_EQ(report.warnings, std::vector<std::string>{"Steam wurde auf diesem PC nicht gefunden."});
  EXPECT_EQ(count("SELECT installed FROM games WHERE app_id = 1"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM games"), 1);  // never deleted
  EXPECT_EQ(*meta_get(db, "last_scan_at").value(), std::to_string(clock.now));
  EXPECT_EQ(state.epic_last_scan_at.load(), clock.now);  // the Epic scan ran
}

TEST_F(SteamScanTest, UnlistableLibraryAndNoGames) {
  fs::path root = tmp / "Steam";
  fs::create_directories(root / "steamapps");
  steam.roots = {root};
  write_file(root / "steamapps/libraryfolders.vdf",
             "\"libraryfolders\" { \"1\" { \"path\" \"" + (tmp / "unplugged").string() + "\" } }");
  SteamScan scan = read_steam_library(steam, nullptr);
  EXPECT_EQ(scan.warnings,
            (std::vector<std::string>{"Bibliothek von Steam nicht gefunden: " + (tmp / "unplugged").string(),
                                      "In den Bibliotheken von Steam wurden keine installierten Spiele gefunden."}));
}

TEST_F(SteamScanTest, StoreFailureReachesReportAndLogButNotThePublishedScan) {
  fs::path root = tmp / "Steam";
  steam.roots = {root};
  add_steam_game(root, "1", "Game", "g");
  ASSERT_TRUE(db.exec("CREATE TRIGGER no_games BEFORE INSERT ON games BEGIN SELECT RAISE(ABORT, 'voll'); END"));
  fs::path log = tmp / "logs/orrelin.log";
  fs::create_directories(log.parent_path());
  ASSERT_TRUE(log_install(log));
  RescanReport report = scan_steam_library(ctx);
  log_uninstall();
  ASSERT_FALSE(report.warnings.empty());
  EXPECT_EQ(report.warnings.back(), "Datenbankfehler: voll");
  EXPECT_EQ(state.steam_scan.get().warnings.size(), report.warnings.size() - 1);
  EXPECT_EQ(state.steam_scan.get().games.size(), 1u);
  EXPECT_NE(read_file(log).find("WARN  Steam-Bibliothek konnte nicht gespeichert werden: Datenbankfehler: voll"),
            std::string::npos)
      << read_file(log);
}

}  // namespace
