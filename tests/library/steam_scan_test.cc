/*
 * Runs the Steam library scan over fake and real Linux layouts built in the fixture's temp folder.
 * read_steam_library takes only a locator and an optional map from lower-cased exe names to app
 * ids, and returns the libraries in order, the games sorted by name, the Steam folder and
 * warnings. scan_steam_library does this read for the context, publishes the scan and an exe index
 * in the shared state, stores the games, records last_scan_at and also runs the Epic scan. Tests
 * pin which libraries and manifests are taken, which are skipped with which warning, and that
 * unusual files never block.
 */
#include "library/steam_scan.h"

#include <algorithm>

#include "base/log.h"
#include "db/meta.h"
#include "library/library_fixture.h"
#include "library/steam_locator.h"
#include "support/unusual_files.h"

namespace fs = std::filesystem;

namespace {

// Adds nothing; it names the suite while reusing the fixture's members and helpers.
class SteamScanTest : public LibraryFixture {};

// The Flatpak client's sandbox home below the user's home; its Steam folders sit under it.
constexpr const char* kFlatpakHome = ".var/app/com.valvesoftware.Steam";
// A UTF-8 byte-order mark, prefixed to files to check that readers skip it.
const std::string kMark = "\xEF\xBB\xBF";

// Writes the nested form of libraryfolders.vdf, numbering entries from 0 with one path each; for
// {"/a", "/b"} entry "0" holds path "/a" and entry "1" holds "/b".
std::string library_list(const std::vector<std::string>& paths) {
  std::string out = "\"libraryfolders\"\n{\n";
  for (size_t i = 0; i < paths.size(); ++i)
    out += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + paths[i] + "\"\n\t}\n";
  return out + "}\n";
}

std::vector<uint32_t> app_ids(const std::vector<LibraryGame>& games) {
  std::vector<uint32_t> out;
  for (const auto& g : games) out.push_back(g.app_id);
  return out;
}

TEST_F(SteamScanTest, SeveralLibrariesManifestsAndIndex) {
  fs::path root = tmp / "Steam";
  fs::path lib2 = tmp / "mnt/games";
  fs::create_directories(lib2 / "steamapps");
  // The first root does not exist, so the scan moves on and reports the second as the Steam path.
  steam.roots = {tmp / "nosteam", root};
  // Of the five entries only 0, 1 and 3 become libraries, in list order; 2 and 4 are dropped
  // without any warning.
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
  // Shares its folder's exe name with a file in lib2, but this manifest's game is dropped for the
  // duplicate id, so only lib2's copy reaches the index.
  add_steam_game(root, "30", "ålpha", "Alpha2", "shared.exe");
  add_steam_game(lib2, "30", "dup in later file", "Dup");  // lib2 is listed first, so its 30 wins
  // None of these three games show up in the game list below, and this one's exe is also absent
  // from the index.
  add_steam_game(root, "228980", "Steamworks Common Redistributables", "Redist", "redist.exe");
  add_steam_game(root, "1493710", "Proton Experimental", "Proton - Experimental");
  add_steam_game(root, "2180100", "Proton Hotfix", "Proton Hotfix");
  write_file(root / "steamapps/common/Proton Hotfix/toolmanifest.vdf", "\"manifest\" {}");
  // The file name's case differs and the appid value is padded with spaces, yet it is read as game
  // 40 with the fallback name "App 40".
  write_file(root / "steamapps/AppManifest_40.ACF", acf(" 40 ", "", "NoName"));
  // A .tmp suffix means the file is not read as a manifest, and no warning is given for it.
  write_file(root / "steamapps/appmanifest_50.acf.tmp", acf("50", "Tmp", "Tmp"));
  // A negative appid makes the manifest incomplete: skipped with a warning naming its file.
  write_file(root / "steamapps/appmanifest_60.acf", acf("-5", "Bad", "Bad"));
  // No installdir: skipped with the same incomplete-manifest warning.
  write_file(root / "steamapps/appmanifest_70.acf", acf("70", "No dir", ""));
  // A blank name falls back to "App 80"; StateFlags " 4" parses to 0, and no SizeOnDisk is given.
  write_file(root / "steamapps/appmanifest_80.acf", acf("80", "   ", "Blank", "\"StateFlags\" \" 4\""));
  // Indexed under game 10, the only surviving game whose folder holds a shared.exe.
  write_file(lib2 / "steamapps/common/Beta/shared.exe", "");

  RescanReport report = scan_steam_library(ctx);
  SteamScan scan = state.steam_scan.get();

  EXPECT_EQ(report.steam_path, root.string());
  // The root keeps the trailing slash it was listed with, so it differs from root as a path.
  ASSERT_EQ(scan.libraries, (std::vector<fs::path>{lib2, root.string() + "/", tmp / "old_style"}));
  EXPECT_EQ(report.library_count, 3u);
  // "dup in later file" (id 30 from lib2) comes first, so root's ålpha is dropped.
  EXPECT_EQ(names(scan.games), (std::vector<std::string>{"Alpha", "App 40", "App 80", "beta", "dup in later file"}));
  EXPECT_EQ(report.game_count, 5u);
  std::vector<std::string> expected_warnings = {
      "Manifest appmanifest_60.acf ist unvollständig und wurde übersprungen.",
      "Manifest appmanifest_70.acf ist unvollständig und wurde übersprungen."};
  // Warnings come in no fixed order, so both lists are compared sorted.
  auto sorted_warnings = report.warnings;
  std::ranges::sort(sorted_warnings);
  EXPECT_EQ(sorted_warnings, expected_warnings);

  // Position 3 in the name-sorted list above is "beta".
  const LibraryGame& beta = scan.games[3];
  EXPECT_EQ(beta.app_id, 10u);
  EXPECT_EQ(beta.install_path, (lib2 / "steamapps/common/Beta").string());
  EXPECT_EQ(beta.library_path, lib2.string());
  EXPECT_EQ(beta.state_flags, 4u);
  EXPECT_EQ(beta.size_on_disk, 1000u);
  EXPECT_EQ(scan.games[2].state_flags, 0u);  // " 4" is not trimmed

  GameExecutableIndex idx = state.steam_exe_index.get();
  // Keys are lower-cased exe file names: Alpha.exe from game 20 is found as alpha.exe.
  EXPECT_EQ(idx.exe_games.at("beta.exe"), std::vector<uint32_t>{10});
  EXPECT_EQ(idx.exe_games.at("shared.exe"), std::vector<uint32_t>{10});
  EXPECT_EQ(idx.exe_games.at("alpha.exe"), std::vector<uint32_t>{20});
  EXPECT_FALSE(idx.exe_games.contains("redist.exe"));
  EXPECT_EQ(idx.names.at(10), "beta");

  EXPECT_EQ(count("SELECT COUNT(*) FROM games WHERE platform = 'steam' AND installed = 1"), 5);
  // The scan stores the fake clock's time, as text, under last_scan_at.
  EXPECT_EQ(*meta_get(db, "last_scan_at").value(), std::to_string(clock.now));
}

// The poll recognises the running client by this path; the scan resolves it so the poll need not.
TEST_F(SteamScanTest, ResolvesTheClientBinary) {
  fs::path root = tmp / "Steam";
  fs::create_directories(root / "steamapps");
  write_file(root / "bin/steam-runtime-client", "");
  fs::create_directories(root / "ubuntu12_32");
  // A relative link inside the Steam folder; the expected client path is the link's canonical
  // target, not the link itself.
  fs::create_symlink("../bin/steam-runtime-client", root / "ubuntu12_32/steam");
  steam.roots = {root};
  scan_steam_library(ctx);
  EXPECT_EQ(state.steam_scan.get().client_path, fs::canonical(root / "bin/steam-runtime-client").string());

  // With no root at all the earlier scan's client path is not carried over: it becomes nullopt.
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
  // Takes only the locator, so nothing is stored or published; the result alone is checked.
  SteamScan scan = read_steam_library(steam, nullptr);
  // Comparing lower-cased bytes puts "alpha" before "beta", and the multi-byte å after both.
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

  // This root does not exist, so Steam counts as not found.
  steam.roots = {tmp / "gone"};
  // Advancing the clock lets the checks tell this scan's timestamps from the first one's.
  clock.now += 10;
  RescanReport report = scan_steam_library(ctx);
  EXPECT_EQ(report.steam_path, std::nullopt);
  EXPECT_EQ(report.library_count, 0u);
  EXPECT_EQ(report.game_count, 0u);
  EXPECT_EQ(report.warnings, std::vector<std::string>{"Steam wurde auf diesem PC nicht gefunden."});
  // The stored game becomes uninstalled even though no library was read.
  EXPECT_EQ(count("SELECT installed FROM games WHERE app_id = 1"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM games"), 1);  // never deleted
  EXPECT_EQ(*meta_get(db, "last_scan_at").value(), std::to_string(clock.now));
  // The Steam scan runs the Epic scan even when Steam is missing, and that scan records the same
  // clock time.
  EXPECT_EQ(state.epic_last_scan_at.load(), clock.now);  // the Epic scan ran
}

TEST_F(SteamScanTest, UnlistableLibraryAndNoGames) {
  fs::path root = tmp / "Steam";
  fs::create_directories(root / "steamapps");
  steam.roots = {root};
  write_file(root / "steamapps/libraryfolders.vdf",
             "\"libraryfolders\" { \"1\" { \"path\" \"" + (tmp / "unplugged").string() + "\" } }");
  SteamScan scan = read_steam_library(steam, nullptr);
  // The missing listed library gives its own warning first; the root, which has no manifests, then
  // gives the no-games warning.
  EXPECT_EQ(scan.warnings,
            (std::vector<std::string>{"Bibliothek von Steam nicht gefunden: " + (tmp / "unplugged").string(),
                                      "In den Bibliotheken von Steam wurden keine installierten Spiele gefunden."}));
}

TEST_F(SteamScanTest, StoreFailureReachesReportAndLogButNotThePublishedScan) {
  fs::path root = tmp / "Steam";
  steam.roots = {root};
  add_steam_game(root, "1", "Game", "g");
  // Every insert into games now aborts with "voll", so storing this scan fails.
  ASSERT_TRUE(db.exec("CREATE TRIGGER no_games BEFORE INSERT ON games BEGIN SELECT RAISE(ABORT, 'voll'); END"));
  fs::path log = tmp / "logs/orrelin.log";
  fs::create_directories(log.parent_path());
  // Routes log output into the file so the store failure's log line can be checked.
  ASSERT_TRUE(log_install(log));
  RescanReport report = scan_steam_library(ctx);
  log_uninstall();
  ASSERT_FALSE(report.warnings.empty());
  EXPECT_EQ(report.warnings.back(), "Datenbankfehler: voll");
  // The published scan holds only the read's warnings; the store failure is added to the report
  // alone, as its last entry.
  EXPECT_EQ(state.steam_scan.get().warnings.size(), report.warnings.size() - 1);
  // The games read are still published though storing them failed.
  EXPECT_EQ(state.steam_scan.get().games.size(), 1u);
  EXPECT_NE(read_file(log).find("WARN  Steam-Bibliothek konnte nicht gespeichert werden: Datenbankfehler: voll"),
            std::string::npos)
      << read_file(log);
}

// The install layouts Linux users have: each finds the same games, in the Steam folder and on a
// second drive, and every install path exists on this system.
TEST_F(SteamScanTest, EveryRootLayoutFindsTheSameGames) {
  struct Layout {
    const char* name;
    // A leading slash places the folder below the temp root instead of below home.
    std::string steam;               // the Steam folder on this system, below home (or "/" for outside)
    std::string as_written;          // how the client writes that folder in libraryfolders.vdf
    std::vector<std::string> links;  // ~/.steam links to the folder
  };
  const std::string flatpak = std::string(kFlatpakHome) + "/.local/share/Steam";
  const std::string flatpak_old = std::string(kFlatpakHome) + "/data/Steam";
  const std::string snap = "snap/steam/common/.local/share/Steam";
  const Layout layouts[] = {
      {"native", ".local/share/Steam", ".local/share/Steam", {}},
      {"native with the ~/.steam links", ".local/share/Steam", ".local/share/Steam", {"root", "steam"}},
      {"~/.steam links to a folder elsewhere", "/opt/steam-data", ".steam/steam", {"root", "steam"}},
      {"Debian package", ".steam/debian-installation", ".steam/debian-installation", {}},
      {"Flatpak", flatpak, ".local/share/Steam", {}},  // written as seen inside the sandbox
      {"older Flatpak", flatpak_old, flatpak_old, {}},
      {"Snap", snap, snap, {}},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    TempDir t;
    const fs::path home = t / "home";
    // For example "/opt/steam-data" becomes t/opt/steam-data, while ".local/share/Steam" becomes
    // home/.local/share/Steam.
    const fs::path root = l.steam.starts_with('/') ? t / l.steam.substr(1) : home / l.steam;
    const fs::path drive = t / "mnt/drive2/SteamLibrary";
    fs::create_directories(home / ".steam");
    for (const std::string& link : l.links) fs::create_directory_symlink(root, home / ".steam" / link);
    add_steam_game(root, "620", "Portal 2", "Portal 2", "portal2_linux");
    add_steam_game(drive, "1145360", "Hades", "Hades", "Hades.exe");
    // The list names the Steam folder as the client writes it, which for Flatpak is the path seen
    // inside the sandbox, and then the second drive.
    write_file(root / "steamapps/libraryfolders.vdf", library_list({(home / l.as_written).string(), drive.string()}));

    LinuxSteamLocator locator(UserDirs::for_home(home));
    ExeGameMap exe_map;
    SteamScan scan = read_steam_library(locator, &exe_map);
    EXPECT_EQ(scan.warnings, std::vector<std::string>{});
    // The Steam path is reported in canonical form whatever links led to it.
    EXPECT_EQ(scan.steam_path, fs::canonical(root));
    ASSERT_EQ(scan.libraries.size(), 2u);
    // Compared by identity on disk, since the stored path may be spelled through a ~/.steam link.
    EXPECT_TRUE(fs::equivalent(scan.libraries[0], root));
    EXPECT_EQ(scan.libraries[1], drive);
    EXPECT_EQ(names(scan.games), (std::vector<std::string>{"Hades", "Portal 2"}));
    for (const LibraryGame& g : scan.games) EXPECT_TRUE(fs::is_directory(g.install_path)) << g.install_path;
    // The drive's exe is indexed under its lower-cased name.
    EXPECT_EQ(exe_map.at("hades.exe"), std::vector<uint32_t>{1145360});
  }
}

// Native and Flatpak installs side by side, both using a library on a second drive: every game
// of both, each library once, the native folder named as the Steam folder.
TEST_F(SteamScanTest, SeveralInstallsAreAllScanned) {
  const fs::path home = tmp / "home";
  const fs::path native = home / ".local/share/Steam";
  const fs::path flatpak = home / kFlatpakHome / ".local/share/Steam";
  const fs::path drive = tmp / "mnt/drive2/SteamLibrary";
  add_steam_game(native, "10", "Native Game", "Native Game");
  add_steam_game(flatpak, "20", "Flatpak Game", "Flatpak Game");
  // The same app in both installs is listed once.
  add_steam_game(flatpak, "10", "Native Game", "Native Game");  // installed in both: listed once
  add_steam_game(drive, "30", "Drive Game", "Drive Game");
  write_file(native / "steamapps/libraryfolders.vdf", library_list({native.string(), drive.string()}));
  write_file(flatpak / "steamapps/libraryfolders.vdf",
             library_list({(home / ".local/share/Steam").string(), drive.string() + "/"}));

  LinuxSteamLocator locator(UserDirs::for_home(home));
  // Uses the real Linux locator in place of the fake, with the fixture's state, database and
  // clock.
  LibraryContext linux_ctx{state, db_mutex, db, clock, locator, epic};
  RescanReport report = scan_steam_library(linux_ctx);
  SteamScan scan = state.steam_scan.get();
  EXPECT_EQ(report.warnings, std::vector<std::string>{});
  EXPECT_EQ(report.steam_path, fs::canonical(native).string());
  // Libraries come in the order met: the native list's two entries, then the Flatpak folder.
  EXPECT_EQ(scan.libraries, (std::vector<fs::path>{native, drive, flatpak}));
  EXPECT_EQ(names(scan.games), (std::vector<std::string>{"Drive Game", "Flatpak Game", "Native Game"}));
  // The copy found first, in the native install, is the one kept.
  EXPECT_EQ(scan.games[2].library_path, native.string());  // the first install's copy wins
  EXPECT_EQ(count("SELECT COUNT(*) FROM games WHERE platform = 'steam' AND installed = 1"), 3);
}

// Files left with a byte-order mark by some editor or tool keep every library and game.
TEST_F(SteamScanTest, FilesWithAByteOrderMark) {
  const fs::path root = tmp / "Steam";
  const fs::path drive = tmp / "mnt/drive2/SteamLibrary";
  steam.roots = {root};
  write_file(root / "steamapps/libraryfolders.vdf", kMark + library_list({drive.string()}));
  write_file(root / "steamapps/appmanifest_620.acf", kMark + acf("620", "Portal 2", "Portal 2"));
  add_steam_game(drive, "30", "Drive Game", "Drive Game");
  write_file(drive / "steamapps/appmanifest_30.acf", kMark + acf("30", "Drive Game", "Drive Game"));
  // An old-style list written without quotes: the path's leading slash stays.
  const fs::path old_root = tmp / "OldSteam";
  write_file(old_root / "steamapps/libraryfolders.vdf",
             kMark + "LibraryFolders\n{\n\tTimeNextStatsReport 1700000000\n\t1 " + drive.string() + "\n}\n");

  SteamScan scan = read_steam_library(steam, nullptr);
  EXPECT_EQ(scan.warnings, std::vector<std::string>{});
  // Libraries from the list come before the Steam folder itself.
  EXPECT_EQ(scan.libraries, (std::vector<fs::path>{drive, root}));
  EXPECT_EQ(app_ids(scan.games), (std::vector<uint32_t>{30, 620}));

  steam.roots = {old_root};
  scan = read_steam_library(steam, nullptr);
  EXPECT_EQ(scan.libraries, (std::vector<fs::path>{drive, old_root}));
  // The old root has no manifests, so only the drive's game remains.
  EXPECT_EQ(app_ids(scan.games), std::vector<uint32_t>{30});
}

// A list file that cannot be read is named with the reason; one that holds no list of libraries
// is no fault: no library from it and no warning, and the Steam folder is still read. With several
// Steam folders the warning says whose list it is.
TEST_F(SteamScanTest, ListWithoutLibrariesIsNoFaultUnreadableOneIsNamed) {
  const fs::path root = tmp / "Steam";
  fs::create_directories(root / "steamapps");
  steam.roots = {root};
  const std::string no_games = "In den Bibliotheken von Steam wurden keine installierten Spiele gefunden.";
  // Each text is written as the whole list file; only the last case gives a read warning, and none
  // yields a library from the list.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {no_games}},
      {kMark, {no_games}},
      {"\"libraryfolders\" \"1\"", {no_games}},
      {"\"other\" { }", {no_games}},
      {"\"libraryfolders\" { }", {no_games}},
      {"\xFF\xFE",
       {"libraryfolders.vdf konnte nicht gelesen werden (Die Datei enthält kein gültiges UTF-8). Nur "
        "die Hauptbibliothek wird verwendet.",
        no_games}},
  };
  for (const auto& [text, warnings] : cases) {
    write_file(root / "steamapps/libraryfolders.vdf", text);
    SteamScan scan = read_steam_library(steam, nullptr);
    EXPECT_EQ(scan.warnings, warnings) << text;
    // Whatever the list holds, the Steam folder itself stays a library.
    EXPECT_EQ(scan.libraries, std::vector<fs::path>{root}) << text;
  }
  // The Steam folder's own games count without a list.
  write_file(root / "steamapps/libraryfolders.vdf", "\"other\" { }");
  // With a list that holds no libraries, the root's own manifests are still read without warning.
  add_steam_game(root, "7", "Own", "Own");
  SteamScan own = read_steam_library(steam, nullptr);
  EXPECT_EQ(own.warnings, std::vector<std::string>{});
  EXPECT_EQ(app_ids(own.games), std::vector<uint32_t>{7});
  fs::remove(root / "steamapps/appmanifest_7.acf");
  // Resets the root to no games and an empty list, so the next warnings come only from the second
  // root.
  write_file(root / "steamapps/libraryfolders.vdf", "\"libraryfolders\" { }");

  const fs::path second = tmp / "Second";
  fs::create_directories(second / "steamapps");
  add_steam_game(second, "5", "Game", "Game");
  // The second root has no list file; with two roots its warning starts with that file's full
  // path.
  steam.roots = {root, second};
  SteamScan scan = read_steam_library(steam, nullptr);
  EXPECT_EQ(scan.warnings,
            (std::vector<std::string>{(second / "steamapps/libraryfolders.vdf").string() +
                                      " konnte nicht gelesen werden (No such file or directory). Nur die "
                                      "Hauptbibliothek wird verwendet."}));
  // Both roots are libraries, and the Steam path stays the first one.
  EXPECT_EQ(scan.libraries, (std::vector<fs::path>{root, second}));
  EXPECT_EQ(scan.steam_path, root);
}

// A game's folder is <library>/steamapps/common/<installdir>. A manifest whose folder, with links
// and ".." resolved, lies elsewhere is skipped with a warning: as "/usr" or "/" it would make
// every running process the game's.
TEST_F(SteamScanTest, InstallFolderMustLieInsideTheLibrary) {
  const fs::path root = tmp / "Steam";
  const fs::path common = root / "steamapps/common";
  fs::create_directories(common / "Game");
  // A link leading out of the library; its resolved target lies outside, so games using it are
  // skipped.
  fs::create_directory_symlink("/usr", common / "LinkOut");
  // A link to a folder inside the library, which is accepted.
  fs::create_directory_symlink(common / "Game", common / "Alias");
  write_file(root / "steamapps/libraryfolders.vdf", "\"libraryfolders\" { }");
  steam.roots = {root};
  // Each pair gives an installdir and whether the game is kept; "NotYetThere" does not exist on
  // disk and is still kept.
  const std::pair<const char*, bool> cases[] = {
      {"Game", true},       {"Sub/Game", true},    {"a/../Game", true},    {"Game/", true},
      {"Alias", true},      {"NotYetThere", true}, {"/usr", false},        {"../../../../../../../../..", false},
      {"..", false},        {".", false},          {"./", false},          {"../common2", false},
      {"a/../../x", false}, {"LinkOut", false},    {"LinkOut/bin", false}, {"/", false},
  };
  std::vector<uint32_t> kept;
  std::vector<std::string> skipped;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string id = std::to_string(i + 1);
    // Case i becomes manifest i + 1, using the value as both name and installdir.
    write_file(root / "steamapps" / ("appmanifest_" + id + ".acf"), acf(id, cases[i].first, cases[i].first));
    if (cases[i].second)
      kept.push_back(static_cast<uint32_t>(i + 1));
    else
      skipped.push_back("Manifest appmanifest_" + id +
                        ".acf nennt einen Installationsordner außerhalb der Bibliothek und wurde übersprungen.");
  }
  SteamScan scan = read_steam_library(steam, nullptr);
  std::vector<uint32_t> got = app_ids(scan.games);
  // Games come back sorted by name, not id, so ids are sorted before comparing.
  std::ranges::sort(got);
  EXPECT_EQ(got, kept);
  std::ranges::sort(scan.warnings);
  std::ranges::sort(skipped);
  EXPECT_EQ(scan.warnings, skipped);
}

// Whatever stands in a library under a manifest's or the list's name, the scan reads only plain
// files of a sane size, goes on past the rest with a warning naming the file, and never blocks.
TEST_F(SteamScanTest, FilesThatAreNoPlainFilesAreSkipped) {
  const fs::path root = tmp / "Steam";
  steam.roots = {root};
  add_steam_game(root, "10", "Good", "Good");
  std::vector<std::string> expected;
  // One manifest per unusual kind, numbered from 1; Huge expects the 4 MiB limit warning, every
  // other kind the not-a-regular-file one.
  for (size_t i = 0; i < kUnusualFiles.size(); ++i) {
    const std::string name = "appmanifest_" + std::to_string(i + 1) + ".acf";
    make_unusual_file(root / "steamapps" / name, kUnusualFiles[i].kind);
    expected.push_back(
        "Manifest " + name + " nicht lesbar: " +
        (kUnusualFiles[i].kind == UnusualFile::Huge ? "Die Datei ist größer als 4 MiB" : "Keine reguläre Datei"));
  }
  for (const UnusualFileCase& c : kUnusualFiles) {
    SCOPED_TRACE(c.what);
    // Removes the previous kind first so each case starts with no file at that name.
    fs::remove(root / "steamapps/libraryfolders.vdf");
    make_unusual_file(root / "steamapps/libraryfolders.vdf", c.kind);
    SteamScan scan = read_steam_library(steam, nullptr);
    EXPECT_EQ(app_ids(scan.games), std::vector<uint32_t>{10});
    EXPECT_EQ(scan.libraries, std::vector<fs::path>{root});
    ASSERT_FALSE(scan.warnings.empty());
    // The list's warning comes first, ahead of the manifest warnings, which come in no fixed
    // order.
    EXPECT_TRUE(scan.warnings[0].starts_with("libraryfolders.vdf konnte nicht gelesen werden (")) << scan.warnings[0];
    std::vector<std::string> manifests(scan.warnings.begin() + 1, scan.warnings.end());
    std::ranges::sort(manifests);
    EXPECT_EQ(manifests, expected);
  }
}

}  // namespace
