/*
 * Tests the Epic part of the library scan. parse_epic_manifest sorts one launcher manifest into
 * accepted, skipped or rejected, with a reason. parse_catalog_cache pulls image URLs from the
 * catalogue cache, and LinuxEpicLocator finds launcher data folders inside a Wine prefix.
 * scan_epic_library and rescan_epic combine manifests, legendary records and the catalogue into
 * state.epic_scan, the games table and state.epic_exe_index. Each test sets the fixture's
 * epic.candidates, epic.legendary or epic.user_home before scanning; bad records become warnings
 * and the scan goes on.
 */
#include "library/epic_scan.h"

#include <sodium.h>

#include <algorithm>

#include "commands/library_json.h"
#include "library/epic_locator.h"
#include "library/epic_manifest.h"
#include "library/epic_platform_info.h"
#include "library/library_fixture.h"
#include "library/steam_scan.h"
#include "support/unusual_files.h"

namespace fs = std::filesystem;
using Outcome = EpicManifestParse::Outcome;

namespace {

std::string base64(const std::string& s) {
  // sodium_base64_ENCODED_LEN counts the terminating NUL that sodium_bin2base64 writes; for 3
  // input bytes that is 4 characters plus 1.
  std::string out(sodium_base64_ENCODED_LEN(s.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(s.data()), s.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // Drops the NUL so the result holds only base64 characters.
  out.pop_back();  // NUL
  return out;
}

// The id ignores surrounding whitespace but not case, and lies in 1..0x7FFFFFFF, even for an empty
// name.
TEST(EpicManifestTest, AppIdHash) {
  EXPECT_EQ(epic_app_id("abc"), 889073730u);
  EXPECT_EQ(epic_app_id("  abc\t"), 889073730u);
  EXPECT_NE(epic_app_id("ABC"), 889073730u);
  for (const char* n : {"", "Fortnite", "x"}) {
    uint32_t id = epic_app_id(n);
    EXPECT_GE(id, 1u);
    EXPECT_LE(id, 0x7FFFFFFFu);
  }
}

TEST(EpicManifestTest, AcceptanceRules) {
  struct Case {
    const char* name;
    std::string json;
    Outcome outcome;
    std::string reason;
  };
  // The two fields every accepted manifest needs; each case adds one field to them.
  const std::string base = R"("AppName": "Game", "InstallLocation": "/g")";
  // Per these cases: a repeated byte-order mark is skipped; MainGameAppName equal to AppName after
  // trimming counts as the game itself; categories skip a game only when they contain text and
  // none is "games" in any case; only a boolean false bIsExecutable skips.
  const Case cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF\xEF\xBB\xBF{" + base + "}", Outcome::Accepted, ""},
      {"main game is itself", "{" + base + R"(, "MainGameAppName": " Game "})", Outcome::Accepted, ""},
      {"add-on of another game", "{" + base + R"(, "MainGameAppName": "Other"})", Outcome::Skipped, ""},
      {"other categories only", "{" + base + R"(, "AppCategories": ["addons", 5]})", Outcome::Skipped, ""},
      {"games in any case", "{" + base + R"(, "AppCategories": ["addons", "GAMES"]})", Outcome::Accepted, ""},
      {"empty categories", "{" + base + R"(, "AppCategories": []})", Outcome::Accepted, ""},
      {"no text categories", "{" + base + R"(, "AppCategories": [1, null]})", Outcome::Accepted, ""},
      {"not executable", "{" + base + R"(, "bIsExecutable": false})", Outcome::Skipped, ""},
      {"executable as text", "{" + base + R"(, "bIsExecutable": "false"})", Outcome::Accepted, ""},
      {"no install location", R"({"AppName": "Game"})", Outcome::Rejected, "InstallLocation fehlt"},
      {"blank install location", R"({"AppName": "Game", "InstallLocation": "  "})", Outcome::Rejected,
       "InstallLocation fehlt"},
      {"no app name", R"({"InstallLocation": "/g"})", Outcome::Rejected, "AppName fehlt"},
      {"array", "[]", Outcome::Rejected, "AppName fehlt"},
  };
  // Rejected results carry a reason text; accepted and skipped ones carry an empty one.
  for (const Case& c : cases) {
    EpicManifestParse p = parse_epic_manifest(c.json);
    EXPECT_EQ(p.outcome, c.outcome) << c.name;
    EXPECT_EQ(p.reason, c.reason) << c.name;
  }
  EpicManifestParse bad = parse_epic_manifest("{nope");
  EXPECT_EQ(bad.outcome, Outcome::Rejected);
  // The reason for invalid JSON is a fixed prefix with the parser's message in parentheses.
  EXPECT_TRUE(bad.reason.starts_with("kein gültiges JSON (")) << bad.reason;

  // Every text field is trimmed, and app_id is computed from the trimmed AppName, so it equals
  // epic_app_id("abc").
  EpicManifestParse full = parse_epic_manifest(R"({"AppName": " abc ", "DisplayName": " Nice ",
      "InstallLocation": " C:/Games/Nice ", "CatalogItemId": " cat1 ", "InstallSize": 77,
      "bIsIncompleteInstall": true})");
  EXPECT_EQ(full.game.app_name, "abc");
  EXPECT_EQ(full.game.name, "Nice");
  EXPECT_EQ(full.game.install_location, "C:/Games/Nice");
  EXPECT_EQ(full.game.catalog_item_id, "cat1");
  EXPECT_EQ(full.game.install_size, 77u);
  EXPECT_EQ(full.game.app_id, 889073730u);
  // bIsIncompleteInstall true leaves the game not installed.
  EXPECT_FALSE(full.game.installed);
  // A negative InstallSize is stored as 0, not wrapped to a large unsigned value.
  EXPECT_EQ(parse_epic_manifest("{" + base + R"(, "InstallSize": -4})").game.install_size, 0u);
}

TEST(EpicManifestTest, CatalogueAsBase64OrPlainJson) {
  const std::string catalog = R"([
    {"id": "c1", "keyImages": [
      {"type": "Thumbnail", "url": "https://img/thumb"},
      {"type": "DieselGameBoxTall", "url": "http://img/insecure"},
      {"type": "OfferImageTall", "url": "https://img/offer-tall"},
      {"type": "Featured", "url": "https://img/featured"}]},
    {"id": "c2", "keyImages": [{"type": "dieselgameboxtall", "url": "https://img/wrong-case"}]},
    {"id": "c3", "keyImages": [{"type": "DieselGameBox", "url": "https://"}]},
    {"id": 4, "keyImages": []}, "junk"])";
  // The same catalogue as plain JSON and as base64 with whitespace around it must give identical
  // results.
  for (const std::string& bytes : {catalog, "\n " + base64(catalog) + "\r\n"}) {
    auto images = parse_catalog_cache(bytes);
    // Only c1 and c3 remain. c2's only image type differs from "DieselGameBoxTall" in case, so it
    // gives nothing, and entries with a non-text id or that are not objects are dropped.
    ASSERT_EQ(images.size(), 2u);
    // For c1, tall is the OfferImageTall URL and wide the Featured one; the Thumbnail is not used.
    EXPECT_EQ(images.at("c1").tall, "https://img/offer-tall");
    EXPECT_EQ(images.at("c3").wide, "https://");  // 8 bytes is long enough
    EXPECT_EQ(images.at("c3").tall, std::nullopt);
    EXPECT_EQ(images.at("c1").wide, "https://img/featured");
  }
  EXPECT_TRUE(parse_catalog_cache("not json at all").empty());
  // Base64 of a lone object instead of an array yields no images.
  EXPECT_TRUE(parse_catalog_cache(base64("{\"id\": 1}")).empty());
}

class EpicScanTest : public LibraryFixture {
 protected:
  // The Wine prefix used under the fake home.
  fs::path prefix() { return tmp / "home/.wine"; }
  UserDirs dirs() {
    UserDirs d = UserDirs::for_home(tmp / "home");
    return d;
  }
  // A Wine prefix whose launcher data lives on drive D:, named by AppDataPath in system.reg.
  fs::path make_prefix() {
    // Builds the drive links the way Wine does: c: relative to the prefix, d: pointing to a folder
    // outside it.
    fs::path p = prefix();
    fs::create_directories(p / "dosdevices");
    fs::create_directories(p / "drive_c/Games");
    fs::create_directories(tmp / "ddrive/EpicData/Manifests");
    fs::create_directory_symlink("../drive_c", p / "dosdevices/c:");
    fs::create_directory_symlink(tmp / "ddrive", p / "dosdevices/d:");
    // The registry value reads D:\EpicData\; registry files double each backslash, and the C++
    // literal doubles them again.
    write_file(p / "system.reg",
               "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n"
               "[Software\\\\Wow6432Node\\\\Epic Games\\\\EpicGamesLauncher] 1797224432\n#time=1dd8b880c26fc74\n"
               "\"AppDataPath\"=\"D:\\\\EpicData\\\\\"\n");
    // The host folder that D:\EpicData maps to through dosdevices/d:.
    return tmp / "ddrive/EpicData";
  }
  // Manifests are read from the Manifests folder inside a data folder.
  void manifest(const fs::path& data, const std::string& file, const std::string& json) {
    write_file(data / "Manifests" / file, json);
  }
};

TEST_F(EpicScanTest, LinuxLocatorFindsLauncherDataThroughThePrefix) {
  fs::path data = make_prefix();
  LinuxEpicLocator locator(dirs());
  auto candidates = locator.data_folder_candidates();
  // The AppDataPath folder comes first, resolved through the prefix, then the default ProgramData
  // folder on C:; both name the prefix they came from.
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].folder, tmp / "ddrive/EpicData");
  EXPECT_EQ(candidates[0].wine_prefix, prefix());
  EXPECT_EQ(candidates[1].folder, prefix() / "drive_c/ProgramData/Epic/EpicGamesLauncher/Data");
  EXPECT_EQ(locator.legendary_dirs()[0], tmp / "home/.config/legendary");
}

TEST_F(EpicScanTest, ManifestsCatalogueStoreAndIndex) {
  fs::path data = make_prefix();
  LinuxEpicLocator locator(dirs());
  // Starts from the locator's real candidates, so the scan resolves the C: paths in the manifests
  // through the prefix.
  epic.candidates = locator.data_folder_candidates();
  // The same folder twice (trailing slash): tried once.
  epic.candidates.insert(epic.candidates.begin(), {data.string() + "/", prefix()});

  // Nice.exe one level down is indexed; steamgame.exe is also registered for a Steam game below.
  write_file(prefix() / "drive_c/Games/Nice/Binaries/Nice.exe", "");
  write_file(prefix() / "drive_c/Games/Nice/steamgame.exe", "");
  // Leading byte-order mark and a Windows path that the prefix maps to drive_c/Games/Nice.
  manifest(data, "A.item",
           "\xEF\xBB\xBF"
           R"({"AppName": "abc", "DisplayName": "Nice",
      "InstallLocation": "C:\\Games\\Nice", "CatalogItemId": "cat1", "InstallSize": 5})");
  // An upper-case extension is still read; the folder exists but the incomplete flag keeps the
  // game uninstalled.
  manifest(data, "B.ITEM", R"({"AppName": "half", "DisplayName": "Half done",
      "InstallLocation": "C:\\Games\\Half", "bIsIncompleteInstall": true})");
  fs::create_directories(prefix() / "drive_c/Games/Half");
  // No folder on disk, so the game is listed but not installed.
  manifest(data, "C.item", R"({"AppName": "gone", "DisplayName": "Gone", "InstallLocation": "C:\\Games\\Gone"})");
  // Same AppName as A.item, with a folder that does not exist.
  manifest(data, "D.item", R"({"AppName": "abc", "DisplayName": "Duplicate", "InstallLocation": "/nonexistent/x"})");
  manifest(data, "E.item", R"({"AppName": "broken")");
  manifest(data, "F.item", R"({"DisplayName": "no app"})");
  // Files not ending in .item are not read as manifests.
  manifest(data, "notes.txt", "ignored");
  // The catalogue is stored base64-encoded, as parse_catalog_cache accepts.
  write_file(data / "Catalog/catcache.bin",
             base64(R"([{"id": "cat1", "keyImages": [{"type": "DieselGameBoxTall", "url": "https://t"}]}])"));

  // Steam already knows steamgame.exe: the Epic index leaves it out.
  fs::path steam_root = tmp / "Steam";
  steam.roots = {steam_root};
  // Registers steamgame.exe as a Steam game's executable, which the Epic index must then leave
  // out.
  add_steam_game(steam_root, "99", "Steam Game", "S", "steamgame.exe");

  scan_steam_library(ctx);  // runs the Epic scan after the Steam index is built
  EpicScan scan = state.epic_scan.get();

  // The folder is reported without the trailing slash that the first candidate had.
  EXPECT_EQ(scan.data_folder, data);
  // D.item and A.item share the app name; the one the listing yields first is kept.
  std::vector<std::string> got;
  // The expectations below list the games sorted by name, with + for installed and - for not.
  for (const auto& g : scan.games) got.push_back(g.name + (g.installed ? "+" : "-"));
  ASSERT_EQ(got.size(), 3u);
  const EpicManifestGame& abc = *std::ranges::find(scan.games, std::string("abc"), &EpicManifestGame::app_name);
  // Both branches are valid because the listing order of A.item and D.item decides the winner;
  // D.item has no catalogue id, so it leaves no images.
  if (abc.name == "Nice") {
    EXPECT_EQ(got, (std::vector<std::string>{"Gone-", "Half done-", "Nice+"}));
    EXPECT_EQ(abc.install_location, (prefix() / "drive_c/Games/Nice").string());
    // Images are keyed by the game's app_id, not by the catalogue id cat1.
    EXPECT_EQ(scan.images.at(889073730).tall, "https://t");
  } else {
    EXPECT_EQ(got, (std::vector<std::string>{"Duplicate-", "Gone-", "Half done-"}));
    EXPECT_TRUE(scan.images.empty());
  }
  // Warnings follow the listing order, so they are sorted before comparing.
  std::vector<std::string> warnings = scan.warnings;
  std::ranges::sort(warnings);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_TRUE(warnings[0].starts_with("Manifest E.item von Epic übersprungen: kein gültiges JSON (")) << warnings[0];
  EXPECT_EQ(warnings[1], "Manifest F.item von Epic übersprungen: AppName fehlt");

  EXPECT_EQ(count("SELECT COUNT(*) FROM games WHERE platform = 'epic'"), 3);
  // The incomplete game is stored with installed 1 but state_flags 0; the legendary test below
  // shows 4 for a complete install.
  EXPECT_EQ(count("SELECT state_flags FROM games WHERE platform = 'epic' AND external_id = 'half'"), 0);
  EXPECT_EQ(count("SELECT installed FROM games WHERE platform = 'epic' AND external_id = 'half'"), 1);

  PlatformInfo info = epic_platform_info(state);
  EXPECT_EQ(info.game_count, 3u);
  // Only Nice is installed, and only when its manifest won.
  EXPECT_EQ(info.installed_count, abc.name == "Nice" ? 1u : 0u);

  GameExecutableIndex idx = state.epic_exe_index.get();
  if (abc.name == "Nice") {
    EXPECT_EQ(idx.exe_games.at("nice.exe"), std::vector<uint32_t>{889073730});
    // Left out because the Steam index already claims this executable.
    EXPECT_FALSE(idx.exe_games.contains("steamgame.exe"));
    ASSERT_EQ(idx.install_prefixes.size(), 1u);  // installed games only
  }
}

// installed.json is keyed by app name; the DLC record is dropped without a warning, and the record
// without a path warns with its key in parentheses. metadata/<app>.json supplies the catalogue id
// and images.
TEST_F(EpicScanTest, LegendaryRecordsFeedTheSameRows) {
  fs::path leg = tmp / "home/.config/heroic/legendaryConfig/legendary";
  fs::create_directories(tmp / "Games/Heroic/Fall Guys");
  write_file(tmp / "Games/Heroic/Fall Guys/FallGuys_client.exe", "");
  write_file(leg / "installed.json", R"({
    "0a2d9f6403244d12969e11da6713137b": {"app_name": "0a2d9f6403244d12969e11da6713137b", "title": "Fall Guys",
      "install_path": ")" + (tmp / "Games/Heroic/Fall Guys").string() +
                                         R"(", "install_size": 123, "is_dlc": false,
      "executable": "FallGuys_client.exe", "platform": "Windows"},
    "dlc1": {"title": "Some DLC", "install_path": "/x", "is_dlc": true},
    "nopath": {"title": "No path"}
  })");
  write_file(leg / "metadata/0a2d9f6403244d12969e11da6713137b.json", R"({"app_name": "x", "metadata": {
    "id": "catX", "keyImages": [{"type": "DieselGameBox", "url": "https://wide"}]}})");
  // The first folder does not exist here, so the second one is used and reported as the data
  // folder.
  epic.legendary = {tmp / "home/.config/legendary", leg};

  scan_epic_library(ctx);
  EpicScan scan = state.epic_scan.get();
  EXPECT_EQ(scan.data_folder, leg);
  ASSERT_EQ(scan.games.size(), 1u);
  const EpicManifestGame& g = scan.games[0];
  EXPECT_EQ(g.name, "Fall Guys");
  EXPECT_EQ(g.app_id, epic_app_id("0a2d9f6403244d12969e11da6713137b"));
  EXPECT_EQ(g.catalog_item_id, "catX");
  EXPECT_EQ(g.install_size, 123u);
  EXPECT_TRUE(g.installed);
  EXPECT_EQ(scan.images.at(g.app_id).wide, "https://wide");
  EXPECT_EQ(scan.warnings,
            std::vector<std::string>{"Manifest installed.json (nopath) von Epic übersprungen: InstallLocation fehlt"});
  EXPECT_EQ(state.epic_exe_index.get().exe_games.at("fallguys_client.exe"), std::vector<uint32_t>{g.app_id});
  // install_dir is the last path component and library_path its parent.
  auto st = db.prepare(
      "SELECT name, install_dir, library_path, state_flags, size_on_disk FROM games "
      "WHERE platform = 'epic' AND external_id = ?1");
  st->bind(1, "0a2d9f6403244d12969e11da6713137b");
  ASSERT_TRUE(*st->step());
  EXPECT_EQ(st->text(0), "Fall Guys");
  EXPECT_EQ(st->text(1), "Fall Guys");
  EXPECT_EQ(st->text(2), (tmp / "Games/Heroic").string());
  // A complete, installed game gets state_flags 4.
  EXPECT_EQ(st->int64(3), 4);
  EXPECT_EQ(st->int64(4), 123);
}

TEST_F(EpicScanTest, NoDataAnywhereAndPlatformInfoJson) {
  // With nothing scanned yet, the platform info reports zero counts and nulls.
  EXPECT_EQ(serialize_platform_info(epic_platform_info(state)).dump(),
            R"({"detected":false,"dataDir":null,"launcherRunning":false,"gameCount":0,"installedCount":0,)"
            R"("games":[],"lastScanAt":null,"scanWarnings":[]})");
  // A stored Epic game stays as it is when no data folder is found (no store at all).
  ASSERT_TRUE(
      db.exec("INSERT INTO games (platform, app_id, name, installed, first_seen_at, updated_at) "
              "VALUES ('epic', 5, 'Old', 1, 1, 1)"));
  // The candidate folder does not exist, so the stored row must stay untouched.
  epic.candidates = {{tmp / "nothing", std::nullopt}};
  PlatformInfo info = rescan_epic(ctx);
  EXPECT_FALSE(info.detected);
  // The scan time is recorded even when nothing is found.
  EXPECT_EQ(info.last_scan_at, clock.now);
  EXPECT_EQ(count("SELECT installed FROM games WHERE platform = 'epic'"), 1);

  // The launcher is recognised by an executable name given in capitals.
  state.epic_launcher_running = epic_launcher_running(
      {{.exe_name = "EPICGAMESLAUNCHER.EXE", .image_path = {}, .pid = 9, .steam_launch_app_id = {}}});
  fs::path data = tmp / "Data";
  manifest(data, "a.item", R"({"AppName": "a", "DisplayName": "A", "InstallLocation": "/nonexistent/a"})");
  epic.candidates = {{data, std::nullopt}};
  // The folder is used as is, with no prefix to map drives through.
  EXPECT_EQ(serialize_platform_info(rescan_epic(ctx)).dump(),
            R"({"detected":true,"dataDir":")" + data.string() +
                R"(","launcherRunning":true,"gameCount":1,"installedCount":0,)"
                R"("games":[{"name":"A","appName":"a","installed":false}],"lastScanAt":)" +
                std::to_string(clock.now) + R"(,"scanWarnings":[]})");
  // Once a data folder is found, a stored game that no manifest lists is marked not installed.
  EXPECT_EQ(count("SELECT installed FROM games WHERE platform = 'epic' AND app_id = 5"), 0);
}

// A record whose folder is "/", a folder directly under it, the home or a folder above the home
// would make every process in there the game's: it is skipped with a warning naming the record.
TEST_F(EpicScanTest, InstallFoldersThatHoldEveryProcessAreRefused) {
  const fs::path home = tmp / "home";
  // Home checks compare against this fake home, not the real one.
  epic.user_home = home;
  fs::create_directories(home / "Games/Fine");
  // A link to home must also be refused after it is resolved.
  fs::create_directory_symlink(home, tmp / "homelink");
  // The second value is true if the record must be kept. Refused: the root, top-level folders with
  // or without a slash, home by name, through .. or through a link, and a folder above home. Kept:
  // folders below home, whether present or not, two-level system paths and an unmapped drive.
  const std::pair<std::string, bool> cases[] = {
      {"/", false},
      {"/usr", false},
      {"/usr/", false},
      {"/games", false},
      {home.string(), false},
      {home.string() + "/", false},
      {(home / "Games/..").string(), false},
      {(tmp / "homelink").string(), false},
      {tmp.path().string(), false},
      {(home / "Games/Fine").string(), true},
      {(home / "Games/NotThere").string(), true},
      {"/usr/games/Foo", true},
      {"D:\\\\Games\\\\Unmapped", true},  // a drive no prefix maps (JSON-escaped): kept, not installed
  };
  // Builds installed.json by hand with app0, app1 and so on; only the drive case needs escaping,
  // and it comes pre-escaped.
  std::string installed = "{";
  std::vector<std::string> kept, refused;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string app = "app" + std::to_string(i);
    installed += std::string(i ? "," : "") + "\"" + app + "\": {\"app_name\": \"" + app + "\", \"title\": \"" + app +
                 "\", \"install_path\": \"" + cases[i].first + "\"}";
    if (cases[i].second) {
      kept.push_back(app);
    } else {
      // The expected text stops at the parenthesis, because what follows names the resolved
      // folder.
      refused.push_back("Manifest installed.json (" + app +
                        ") von Epic übersprungen: InstallLocation ist kein Spielordner (");
    }
  }
  write_file(tmp / "legendary/installed.json", installed + "}");
  epic.legendary = {tmp / "legendary"};
  // The launcher's own manifests: Z: is the whole file system.
  manifest(tmp / "Data", "Z.item", R"({"AppName": "zdrive", "InstallLocation": "Z:\\"})");
  epic.candidates = {{tmp / "Data", prefix()}};
  refused.push_back("Manifest Z.item von Epic übersprungen: InstallLocation ist kein Spielordner (/)");

  scan_epic_library(ctx);
  EpicScan scan = state.epic_scan.get();
  std::vector<std::string> got;
  for (const EpicManifestGame& g : scan.games) got.push_back(g.app_name);
  std::ranges::sort(got);
  std::ranges::sort(kept);
  EXPECT_EQ(got, kept);
  ASSERT_EQ(scan.warnings.size(), refused.size());
  std::ranges::sort(scan.warnings);
  std::ranges::sort(refused);
  for (size_t i = 0; i < refused.size(); ++i) EXPECT_TRUE(scan.warnings[i].starts_with(refused[i])) << scan.warnings[i];
  GameExecutableIndex idx = state.epic_exe_index.get();
  // Kept records whose folder is missing add no prefix; the key is the canonical path, normalized,
  // with a trailing slash.
  ASSERT_EQ(idx.install_prefixes.size(), 1u);  // only the installed Fine
  EXPECT_TRUE(idx.install_prefixes.contains(normalize_path_key(fs::canonical(home / "Games/Fine").string()) + "/"));
}

// The launchers' files are read only when they are plain files of a sane size; anything else is
// named in a warning (Wine's system.reg is passed over quietly) and the scan goes on.
TEST_F(EpicScanTest, FilesThatAreNoPlainFilesAreSkipped) {
  const fs::path home = tmp / "home";
  fs::create_directories(home / "Games/Fine");
  // Each unusual kind is applied to four files at once: a manifest, the catalogue, installed.json
  // and system.reg.
  for (const UnusualFileCase& c : kUnusualFiles) {
    SCOPED_TRACE(c.what);
    // A fresh folder per case keeps one case's files out of the next; the fixture's settings are
    // reassigned each round.
    TempDir t;
    const fs::path data = t / "Data";
    manifest(data, "good.item", R"({"AppName": "good", "InstallLocation": ")" + (home / "Games/Fine").string() + "\"}");
    make_unusual_file(data / "Manifests/odd.item", c.kind);
    make_unusual_file(data / "Catalog/catcache.bin", c.kind);
    make_unusual_file(t / "legendary/installed.json", c.kind);
    make_unusual_file(t / "prefix/system.reg", c.kind);
    epic.candidates = {{data, t / "prefix"}};
    epic.legendary = {t / "legendary"};
    // A file that is too large gets a size message; every other kind gets "not a regular file".
    const std::string reason = c.kind == UnusualFile::Huge ? "Die Datei ist größer als " : "Keine reguläre Datei";

    scan_epic_library(ctx);
    EpicScan scan = state.epic_scan.get();
    ASSERT_EQ(scan.games.size(), 1u);
    EXPECT_EQ(scan.games[0].app_name, "good");
    // Exactly two warnings, for installed.json and odd.item; the catalogue and system.reg add
    // none.
    ASSERT_EQ(scan.warnings.size(), 2u);
    std::ranges::sort(scan.warnings);
    EXPECT_TRUE(scan.warnings[0].starts_with("Manifest installed.json von Epic nicht lesbar: " + reason))
        << scan.warnings[0];
    EXPECT_TRUE(scan.warnings[1].starts_with("Manifest odd.item von Epic nicht lesbar: " + reason)) << scan.warnings[1];

    UserDirs dirs = UserDirs::for_home(t / "home");
    dirs.wine_prefix = t / "prefix";
    const fs::path default_data = t / "prefix/drive_c/ProgramData/Epic/EpicGamesLauncher/Data";
    // With no readable system.reg, the locator offers only the default data folder inside the
    // prefix.
    EXPECT_EQ(LinuxEpicLocator(dirs).data_folder_candidates(),
              (std::vector<EpicDataCandidate>{{default_data, t / "prefix"}}));
  }
}

}  // namespace
