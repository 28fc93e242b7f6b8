/*
 * Decides which indexed games of one platform run in a process snapshot, and loads that platform's
 * ignored app ids from the games table. Each process is keyed by its executable name, and store
 * client programs are dropped. The game is then found by the deepest install folder that holds the
 * image path, or by name when no path is known. Results are counted per app id. Ignored ids and
 * ids without a name in the index are left out.
 */
#include "tracker/matcher.h"

#include <array>
#include <string_view>

namespace {

// Entries are compared exactly against the exe_name_key result by a linear scan, so they must have
// that key's form.
constexpr std::array<std::string_view, 21> kClientExes = {
    // Steam
    "steam.exe", "steamwebhelper.exe", "steamservice.exe", "steamerrorreporter.exe", "steamerrorreporter64.exe",
    "gameoverlayui.exe", "gameoverlayui64.exe", "steam_monitor.exe", "steamsysinfo.exe", "streaming_client.exe",
    "x64launcher.exe", "x86launcher.exe",
    // Epic
    "epicgameslauncher.exe", "epicwebhelper.exe", "epiconlineservices.exe", "epiconlineserviceshost.exe",
    "epiconlineservicesuserhelper.exe", "eosoverlayrenderer-win64-shipping.exe",
    "eosoverlayrenderer-win32-shipping.exe", "unrealcefsubprocess.exe", "epicgameslauncherhelper.exe"};

// The game whose install folder holds the path, the deepest folder winning: each prefix of the
// path that ends in "/", longest first, is looked up. "/" and the folders directly under it are
// never a game's, whatever the index holds: every process would run inside them.
std::optional<uint32_t> game_by_folder(const GameExecutableIndex& index, std::string_view path_key) {
  // The loop walks the slashes from right to left. After the slash at index 0 it stops by setting
  // npos, so slash - 1 never wraps around.
  for (size_t slash = path_key.rfind('/'); slash != std::string_view::npos;
       slash = slash == 0 ? std::string_view::npos : path_key.rfind('/', slash - 1)) {
    const std::string_view prefix = path_key.substr(0, slash + 1);
    // Returning here means shorter prefixes are never tried once one is too broad. For example,
    // with "/g/a/x.exe", "/g/a/" is looked up first, and the search ends at the first prefix the
    // broad check rejects.
    if (is_too_broad_install_folder(prefix, {})) return std::nullopt;
    if (auto found = index.install_prefixes.find(prefix); found != index.install_prefixes.end()) return found->second;
  }
  return std::nullopt;
}

}  // namespace

bool is_store_client_exe(std::string_view exe_key) {
  for (std::string_view name : kClientExes)
    if (name == exe_key) return true;
  return false;
}

AppResult<IgnoredIds> load_ignored_app_ids(Database& db, std::string_view platform) {
  auto stmt = db.prepare_cached("SELECT app_id FROM games WHERE platform = ?1 AND ignored = 1");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, platform);
  IgnoredIds ids;
  while (true) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    // A non-integer value fails the whole load instead of being coerced.
    if (sqlite3_column_type(stmt->handle(), 0) != SQLITE_INTEGER) return db_error("app_id is not an integer");
    const int64_t id = stmt->int64(0);
    // Ids must lie in 0 to 4294967295 before the narrowing cast.
    if (id < 0 || id > 4'294'967'295LL) return db_error("app_id out of range");
    ids.insert(static_cast<uint32_t>(id));
  }
  return ids;
}

GameMatches match_processes_to_games(const GameExecutableIndex& index, const std::vector<ProcessInfo>& processes,
                                     const IgnoredIds& ignored) {
  GameMatches result;
  // With an empty index nothing can match, so the scan is skipped.
  if (index.install_prefixes.empty() && index.exe_games.empty()) return result;
  for (const ProcessInfo& process : processes) {
    const std::string key = exe_name_key(process.exe_name);
    if (is_store_client_exe(key)) continue;

    std::optional<uint32_t> app_id;
    if (process.image_path) {
      app_id = game_by_folder(index, normalize_path_key(*process.image_path));
    } else if (auto found = index.exe_games.find(key); found != index.exe_games.end() && found->second.size() == 1) {
      app_id = found->second.front();
    }
    if (!app_id || ignored.contains(*app_id)) continue;

    // The first process of a game creates its entry; later processes only raise the count.
    auto [it, inserted] = result.try_emplace(*app_id);
    if (!inserted) {
      it->second.process_count += 1;
      continue;
    }
    // An index that lacks the name is inconsistent; skip rather than record a nameless game.
    auto name = index.names.find(*app_id);
    if (name == index.names.end()) {
      // The fresh entry is erased, so each later process of the same game is treated as first
      // again and dropped the same way.
      result.erase(it);
      continue;
    }
    // Name matches carry no device, and the count starts at 1 for this process.
    it->second = MatchedGame{name->second, std::nullopt, 1};
  }
  return result;
}
