#include "library/steam_scan.h"

#include <dirent.h>

#include <algorithm>
#include <unordered_set>

#include "db/meta.h"
#include "db/meta_keys.h"
#include "library/epic_scan.h"
#include "library/library_store.h"
#include "base/text_file.h"
#include "base/text_util.h"
#include "library/vdf.h"
#include "base/log.h"

namespace fs = std::filesystem;

namespace {

// Every candidate that holds a "steamapps" folder: a user may have a native and a sandboxed
// install side by side, and neither may hide the other's games.
std::vector<fs::path> find_steam_folders(const SteamLocator& steam) {
  std::vector<fs::path> out;
  for (const fs::path& root : steam.candidate_roots()) {
    std::error_code ec;
    if (fs::is_directory(root / "steamapps", ec)) out.push_back(root);
  }
  return out;
}

// The libraries one Steam folder names, then the folder itself. `list_name` names the list file
// in warnings: its bare name with one Steam folder, its full path with several.
void read_library_list(const SteamLocator& steam, const fs::path& steam_path, const std::string& list_name,
                       std::vector<fs::path>& libs, std::vector<std::string>& warnings) {
  const std::string fallback = ". Nur die Hauptbibliothek wird verwendet.";
  auto text = read_text_file(steam_path / "steamapps" / "libraryfolders.vdf", kLauncherFileMaxBytes);
  if (!text) {
    warnings.push_back(list_name + " konnte nicht gelesen werden (" + text.error().display() + ")" + fallback);
  } else {
    VdfNode root = parse_vdf(*text);
    // A file without the list, or with a text in its place, names no further library and is no
    // fault: the Steam folder itself is still read.
    const VdfNode* list = vdf_find_key(root, "libraryfolders");
    if (list && list->is_block()) {
      for (const VdfEntry& e : list->entries()) {
        if (e.value.is_block()) {
          if (const std::string* p = vdf_find_text(e.value, "path")) libs.push_back(steam.host_path(steam_path, *p));
        } else if (const std::string* t = e.value.text(); !t->empty() && t->front() == '/') {
          // Old-style entries name the folder directly; anything else (counts, flags) is not one.
          libs.push_back(steam.host_path(steam_path, *t));
        }
      }
    }
  }
  libs.push_back(steam_path);
}

// Drops every library whose real path an earlier one already has; the first text stays.
std::vector<fs::path> without_duplicates(std::vector<fs::path> libs) {
  std::vector<fs::path> unique;
  std::unordered_set<std::string> keys;
  for (fs::path& p : libs)
    if (keys.insert(normalize_path_key(real_path_text(p.string()))).second) unique.push_back(std::move(p));
  return unique;
}

bool is_manifest_name(const std::string& lower) { return lower.starts_with("appmanifest_") && lower.ends_with(".acf"); }

// Whether the game folder, with links and ".." resolved, lies below <library>/steamapps/common.
// A broken or hostile "installdir" ("/usr", "../../..") would otherwise make a folder that holds
// every running process the game's.
bool inside_common_folder(const fs::path& steamapps, const fs::path& install_path) {
  std::string common = real_path_text((steamapps / "common").string());
  const std::string real = real_path_text(install_path.string());
  if (!common.ends_with('/')) common += '/';
  return real.size() > common.size() && real.starts_with(common);
}

}  // namespace

SteamScan read_steam_library(const SteamLocator& steam, ExeGameMap* exe_map) {
  SteamScan scan;
  const std::vector<fs::path> folders = find_steam_folders(steam);
  if (folders.empty()) {
    scan.warnings.push_back("Steam wurde auf diesem PC nicht gefunden.");
    return scan;
  }
  scan.steam_path = folders.front();
  std::vector<fs::path> libs;
  for (const fs::path& folder : folders) {
    const std::string list_name =
        folders.size() == 1 ? "libraryfolders.vdf" : (folder / "steamapps" / "libraryfolders.vdf").string();
    read_library_list(steam, folder, list_name, libs, scan.warnings);
  }
  scan.libraries = without_duplicates(std::move(libs));
  scan.client_path = real_path_text((*scan.steam_path / "ubuntu12_32" / "steam").string());

  std::unordered_set<uint32_t> seen;
  for (const fs::path& lib : scan.libraries) {
    fs::path steamapps = lib / "steamapps";
    DIR* dir = opendir(steamapps.c_str());
    if (!dir) {
      scan.warnings.push_back("Bibliothek von Steam nicht gefunden: " + lib.string());
      continue;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) names.emplace_back(e->d_name);
    closedir(dir);

    for (const std::string& raw : names) {
      std::string lower = utf8_lower(raw);
      if (!is_manifest_name(lower)) continue;
      auto text = read_text_file(steamapps / raw, kLauncherFileMaxBytes);
      if (!text) {
        scan.warnings.push_back("Manifest " + lower + " nicht lesbar: " + text.error().display());
        continue;
      }
      VdfNode root = parse_vdf(*text);
      const VdfNode* state = vdf_find_key(root, "AppState");
      const std::string* appid_text = state ? vdf_find_text(*state, "appid") : nullptr;
      const std::string* installdir = state ? vdf_find_text(*state, "installdir") : nullptr;
      std::optional<uint32_t> app_id = appid_text ? parse_decimal_u32(trim_unicode_space(*appid_text)) : std::nullopt;
      if (!app_id || !installdir || installdir->empty()) {
        scan.warnings.push_back("Manifest " + lower + " ist unvollständig und wurde übersprungen.");
        continue;
      }
      if (std::ranges::find(kSteamNonGameApps, *app_id) != std::end(kSteamNonGameApps)) continue;
      if (seen.contains(*app_id)) continue;

      LibraryGame g;
      g.app_id = *app_id;
      const std::string* name = vdf_find_text(*state, "name");
      g.name = name && !trim_unicode_space(*name).empty() ? *name : "App " + std::to_string(*app_id);
      g.install_dir = *installdir;
      g.install_path = (steamapps / "common" / *installdir).string();
      g.library_path = lib.string();
      const std::string* flags = vdf_find_text(*state, "StateFlags");
      g.state_flags = flags ? parse_decimal_u32(*flags).value_or(0) : 0;
      const std::string* size = vdf_find_text(*state, "SizeOnDisk");
      g.size_on_disk = size ? parse_decimal_u64(*size).value_or(0) : 0;

      if (!inside_common_folder(steamapps, g.install_path)) {
        scan.warnings.push_back("Manifest " + lower +
                                " nennt einen Installationsordner außerhalb der Bibliothek und wurde übersprungen.");
        continue;
      }
      // Proton versions and the Steam Linux Runtime install like games but are tools.
      std::error_code ec;
      if (fs::exists(fs::path(g.install_path) / "toolmanifest.vdf", ec)) continue;

      seen.insert(*app_id);
      scan.games.push_back(std::move(g));
    }
  }

  if (scan.games.empty())
    scan.warnings.push_back("In den Bibliotheken von Steam wurden keine installierten Spiele gefunden.");

  sort_by_lower_name(scan.games);

  if (exe_map) {
    for (const LibraryGame& g : scan.games)
      add_to_exe_map(*exe_map, collect_game_executables(g.install_path), g.app_id);
  }
  return scan;
}

RescanReport scan_steam_library(LibraryContext& ctx) {
  MutexLock scan_lock(ctx.state.scan_mutex);
  ExeGameMap exe_map;
  SteamScan scan = read_steam_library(ctx.steam, &exe_map);

  RescanReport report;
  report.warnings = scan.warnings;
  {
    MutexLock lock(ctx.db_mutex);
    const int64_t now = ctx.clock.now_unix();
    if (auto r = upsert_library_games(ctx.db, "steam", scan.games, nullptr, now); !r) {
      report.warnings.push_back(r.error().display());
      // Outside "rescan_games" nobody sees the report, so the log keeps the failure.
      log_warn("Steam-Bibliothek konnte nicht gespeichert werden: " + r.error().display());
    }
    (void)meta_set(ctx.db, meta_key::kLastScanAt, std::to_string(now));
  }
  if (scan.steam_path) report.steam_path = scan.steam_path->string();
  report.library_count = scan.libraries.size();
  report.game_count = scan.games.size();

  ctx.state.steam_exe_index.set(index_game_executables(scan.games, std::move(exe_map)));
  ctx.state.steam_scan.set(std::move(scan));
  scan_epic_library_holding_scan_lock(ctx);
  return report;
}
