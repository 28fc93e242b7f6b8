/*
 * Scans the launcher's manifests and Legendary's records into one game list, stores it and
 * publishes it with an executable index. read_epic_library takes the first candidate data folder
 * that holds Manifests and reads its .item files. It then reads each Legendary installed.json,
 * passing everything through one GameCollector that rejects over-broad folders and drops repeated
 * app ids. Afterwards it sorts the games, attaches catalogue images and drops images of games that
 * were not kept. scan_epic_library_holding_scan_lock then writes the rows, builds the index
 * without names the Steam index already holds, and publishes the timestamp, warnings and scan
 * last.
 */
#include "library/epic_scan.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "library/epic_manifest.h"
#include "library/library_store.h"
#include "base/text_file.h"
#include "base/text_util.h"
#include "base/log.h"
#include "platform/wine_paths.h"

namespace fs = std::filesystem;

namespace {

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// Candidates are compared by lowercased real path without trailing slashes, so "/x/Data/" after
// "/x/Data" is skipped. The first candidate whose Manifests entry is a directory wins.
std::optional<EpicDataCandidate> find_data_folder(const EpicLocator& epic) {
  std::unordered_set<std::string> keys;
  for (EpicDataCandidate c : epic.data_folder_candidates()) {
    std::string text = c.folder.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    c.folder = text;
    if (!keys.insert(normalize_path_key(real_path_text(text))).second) continue;
    if (is_dir(c.folder / "Manifests")) return c;
  }
  return std::nullopt;
}

class GameCollector {
 public:
  GameCollector(EpicScan& scan, const fs::path& home)
      : scan_(scan), home_(home.empty() ? "" : real_path_text(home.string())) {}

  // `file_name` names the record in warnings.
  void add(EpicManifestGame g, const std::string& file_name) {
    // A broken record ("/", the home) would make every process inside that folder the game's.
    if (const std::string real = real_path_text(g.install_location); is_too_broad_install_folder(real, home_)) {
      // The check uses the resolved path, so a link that points at the home is caught too. A
      // rejected record claims no app id.
      reject(file_name, "InstallLocation ist kein Spielordner (" + utf8_make_valid(real) + ")");
      return;
    }
    // A missing folder only marks the game not installed; the record is still kept.
    if (!is_dir(g.install_location)) g.installed = false;
    // Launcher manifests are read before Legendary folders, so for the same trimmed app name the
    // launcher's record wins. Among manifests, the order that readdir returns decides.
    if (!seen_.insert(g.app_id).second) return;  // first one found wins
    scan_.games.push_back(std::move(g));
  }

  // Adds a warning only; no game is added.
  void reject(const std::string& file_name, const std::string& reason) {
    scan_.warnings.push_back("Manifest " + file_name + " von Epic übersprungen: " + reason);
  }

 private:
  EpicScan& scan_;
  std::string home_;
  std::unordered_set<uint32_t> seen_;
};

void read_launcher_manifests(const EpicDataCandidate& data, EpicScan& scan, GameCollector& collect) {
  fs::path manifests = data.folder / "Manifests";
  DIR* dir = opendir(manifests.c_str());
  if (!dir) {
    scan.warnings.push_back(std::string("Manifeste von Epic nicht lesbar (") + std::strerror(errno) + ")");
    return;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) names.emplace_back(e->d_name);
  closedir(dir);

  for (const std::string& name : names) {
    size_t dot = name.rfind('.');
    // Only names with a non-empty stem and an "item" extension in any case pass: "a.ITEM" passes,
    // while ".item" and "item" do not.
    if (dot == std::string::npos || dot == 0 || !ascii_iequals(std::string_view(name).substr(dot + 1), "item"))
      continue;
    std::string shown = utf8_make_valid(name);
    auto text = read_text_file(manifests / name, kLauncherFileMaxBytes);
    if (!text) {
      scan.warnings.push_back("Manifest " + shown + " von Epic nicht lesbar: " + text.error().display());
      continue;
    }
    EpicManifestParse p = parse_epic_manifest(*text);
    if (p.outcome == EpicManifestParse::Outcome::Rejected) {
      collect.reject(shown, p.reason);
      continue;
    }
    if (p.outcome == EpicManifestParse::Outcome::Skipped) continue;
    EpicManifestGame g = p.game;
    // Only drive-letter paths are mapped through the prefix. When mapping gives nothing, the path
    // stays as written.
    if (is_windows_drive_path(g.install_location)) {
      if (auto mapped = map_windows_path(data.wine_prefix, g.install_location)) g.install_location = mapped->string();
    }
    collect.add(std::move(g), shown);
  }
}

// Runs once the list is final. A catalogue image replaces any image that Legendary metadata set
// for the same app id.
void read_catalog(const fs::path& data_folder, EpicScan& scan) {
  auto bytes = read_binary_file(data_folder / "Catalog" / "catcache.bin", kLauncherListMaxBytes);
  if (!bytes) return;
  auto catalog = parse_catalog_cache(*bytes);
  for (const EpicManifestGame& g : scan.games) {
    if (!g.catalog_item_id) continue;
    if (auto it = catalog.find(*g.catalog_item_id); it != catalog.end()) scan.images[g.app_id] = it->second;
  }
}

// Legendary (and Heroic, which bundles it) keeps one installed.json per configuration folder.
bool read_legendary(const fs::path& dir, EpicScan& scan, GameCollector& collect) {
  fs::path installed = dir / "installed.json";
  std::error_code ec;
  // Anything by that name counts; the reader refuses what is not a plain file, with a warning.
  if (!fs::exists(installed, ec)) return false;
  // From here on the function returns true even when reading or parsing fails, so the folder still
  // counts as found.
  const std::string file = "installed.json";
  auto text = read_text_file(installed, kLauncherListMaxBytes);
  if (!text) {
    scan.warnings.push_back("Manifest " + file + " von Epic nicht lesbar: " + text.error().display());
    return true;
  }
  LegendaryParse parsed = parse_legendary_installed(*text);
  if (!parsed.valid_json) {
    collect.reject(file, "kein gültiges JSON (" + parsed.error + ")");
    return true;
  }
  for (auto& [key, p] : parsed.entries) {
    std::string shown = file + " (" + utf8_make_valid(key) + ")";
    if (p.outcome == EpicManifestParse::Outcome::Rejected) {
      collect.reject(shown, p.reason);
      continue;
    }
    if (p.outcome == EpicManifestParse::Outcome::Skipped) continue;
    EpicManifestGame g = p.game;
    // Only plain file names are looked up in metadata/, never a path made from the record.
    if (g.app_name.find('/') == std::string::npos && g.app_name != "." && g.app_name != "..") {
      // Metadata is the only source of a Legendary game's catalogue id. Its images fill only an
      // empty slot, so an image stored earlier for the same id stays.
      if (auto meta = read_text_file(dir / "metadata" / (g.app_name + ".json"), kLauncherFileMaxBytes)) {
        LegendaryMetadata m = parse_legendary_metadata(*meta);
        g.catalog_item_id = m.catalog_item_id;
        if ((m.images.tall || m.images.wide) && !scan.images.contains(g.app_id)) scan.images[g.app_id] = m.images;
      }
    }
    collect.add(std::move(g), shown);
  }
  return true;
}

}  // namespace

LibraryGame epic_library_game(const EpicManifestGame& g) {
  LibraryGame row;
  row.app_id = g.app_id;
  row.name = g.name;
  fs::path loc(g.install_location);
  // For "/games/Foo/" the path has no file name, so its parent "/games/Foo" is used: install_dir
  // is "Foo" and library_path is "/games". For "/" the parent equals the path, so library_path is
  // empty.
  fs::path trimmed = loc.has_filename() ? loc : loc.parent_path();
  row.install_dir = utf8_make_valid(trimmed.filename().string());
  row.install_path = g.install_location;
  row.library_path =
      trimmed.has_parent_path() && trimmed.parent_path() != trimmed ? trimmed.parent_path().string() : "";
  // 4 when installed, otherwise 0.
  row.state_flags = g.installed ? 4 : 0;
  row.size_on_disk = g.install_size;
  return row;
}

EpicScan read_epic_library(const EpicLocator& epic) {
  EpicScan scan;
  GameCollector collect(scan, epic.home());
  std::optional<EpicDataCandidate> data = find_data_folder(epic);
  if (data) {
    scan.data_folder = data->folder;
    read_launcher_manifests(*data, scan, collect);
  }
  for (const fs::path& dir : epic.legendary_dirs()) {
    // The first Legendary folder with an installed.json becomes data_folder only when no launcher
    // folder was found.
    if (read_legendary(dir, scan, collect) && !scan.data_folder) scan.data_folder = dir;
  }

  // Sorting comes after collecting, so which duplicate wins depends on read order, not on name.
  sort_by_lower_name(scan.games);

  if (data) read_catalog(data->folder, scan);
  // Images of games that are no longer in the list (a duplicate that lost) are dropped.
  std::unordered_set<uint32_t> ids;
  for (const EpicManifestGame& g : scan.games) ids.insert(g.app_id);
  std::erase_if(scan.images, [&](const auto& kv) { return !ids.contains(kv.first); });
  return scan;
}

void scan_epic_library(LibraryContext& ctx) {
  // Holds the scan lock for the whole scan, then delegates.
  MutexLock scan_lock(ctx.state.scan_mutex);
  scan_epic_library_holding_scan_lock(ctx);
}

void scan_epic_library_holding_scan_lock(LibraryContext& ctx) {
  EpicScan scan = read_epic_library(ctx.epic);

  std::vector<LibraryGame> rows;
  std::vector<std::string> external_ids;
  for (const EpicManifestGame& g : scan.games) {
    rows.push_back(epic_library_game(g));
    external_ids.push_back(g.app_name);
  }

  // Stores only when some source was found, so with no source the stored rows stay untouched,
  // while a found source with no games still writes an empty list.
  if (scan.data_folder) {
    MutexLock lock(ctx.db_mutex);
    if (auto r = upsert_library_games(ctx.db, "epic", rows, &external_ids, ctx.clock.now_unix()); !r)
      log_warn("Epic-Bibliothek konnte nicht gespeichert werden: " + r.error().display());
  }

  // Names already in the Steam index are removed from every Epic game's set, so one executable
  // name never maps to both platforms.
  std::unordered_set<std::string> steam_names = ctx.state.steam_exe_index.read([](const GameExecutableIndex& idx) {
    std::unordered_set<std::string> names;
    for (const auto& [name, ids] : idx.exe_games) names.insert(name);
    return names;
  });
  ExeGameMap exe_map;
  std::vector<LibraryGame> installed_rows;
  // rows was built from scan.games in the same order, so rows[i] is this game's row.
  for (size_t i = 0; i < scan.games.size(); ++i) {
    const EpicManifestGame& g = scan.games[i];
    if (!g.installed) continue;
    ExeNameSet names = collect_game_executables(g.install_location);
    std::erase_if(names, [&](const std::string& n) { return steam_names.contains(n); });
    add_to_exe_map(exe_map, names, g.app_id);
    installed_rows.push_back(rows[i]);
  }
  ctx.state.epic_exe_index.set(index_game_executables(installed_rows, std::move(exe_map)));

  // The timestamp, the warnings and the scan are published after the executable index.
  ctx.state.epic_last_scan_at.store(ctx.clock.now_unix());
  for (const std::string& w : scan.warnings) log_warn(w);
  ctx.state.epic_scan.set(std::move(scan));
}
