/*
 * Runs the library rescans and the session name copy, picks the Steam account from
 * "loginusers.vdf", and assembles the platform overview. The overview draws on the Steam scan
 * snapshot, the database's meta table, the PlayStation client when one is given, and the Epic
 * information. Scans and the name copy run one after the other inside refresh_game_data. The
 * overview only reads.
 */
#include "commands/library_commands.h"

#include "psn/psn_status.h"

#include <mutex>

#include "app/app_state.h"
#include "base/text_file.h"
#include "base/text_util.h"
#include "db/imported_play_time.h"
#include "db/meta.h"
#include "db/meta_keys.h"
#include "library/steam_scan.h"

namespace {

// A Steam id key must be exactly 17 characters, each between '0' and '9'. A 17-digit key passes; a
// 16-digit key, or one containing a letter or a sign, is skipped.
bool is_steam_id(const std::string& key) {
  if (key.size() != 17) return false;
  for (char c : key)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// The scans take the library's scan lock themselves: taking it here would deadlock.
RescanReport rescan_games(AppState& state, const LibrarySources& sources) { return scan_libraries(state, sources); }

AppResult<uint64_t> refresh_game_data(AppState& state, const LibrarySources& sources) {
  (void)scan_libraries(state, sources);
  return with_db(state, [](Database& db) -> AppResult<uint64_t> {
    // The WHERE EXISTS clause touches only sessions whose stored name differs from the library
    // name. changes() therefore counts exactly the renamed sessions, and 0 means every name
    // already matched.
    if (auto r = db.exec(kRefreshSessionNamesSql); !r) return std::unexpected(r.error());
    return static_cast<uint64_t>(db.changes());
  });
}

PlatformInfo epic_rescan(AppState& state, const LibrarySources& sources) {
  LibraryContext ctx = library_context(state, sources);
  return rescan_epic(ctx);
}

std::optional<SteamAccount> choose_steam_account(const VdfNode& root) {
  const VdfNode* users = vdf_find_key(root, "users");
  if (!users || !users->is_block()) return std::nullopt;
  std::optional<SteamAccount> chosen;
  // Ranks compare MostRecent first and the time stamp second. A missing or unparsable time stamp
  // counts as 0.
  std::pair<bool, int64_t> best{false, 0};
  for (const VdfEntry& entry : users->entries()) {
    if (!is_steam_id(entry.key)) continue;
    const std::string* most_recent = vdf_find_text(entry.value, "MostRecent");
    const std::string* stamp = vdf_find_text(entry.value, "Timestamp");
    const std::string* persona = vdf_find_text(entry.value, "PersonaName");
    const std::pair<bool, int64_t> rank{most_recent && *most_recent == "1",
                                        stamp ? parse_stored_i64(*stamp).value_or(0) : 0};
    // The first valid entry is always taken, because nothing is chosen yet. After that, only a
    // strictly greater rank replaces it, so the earlier entry wins a tie. For example, A {false,
    // 200} followed by B {true, 100} picks B, because MostRecent outranks any time stamp.
    if (chosen && !(rank > best)) continue;
    best = rank;
    chosen = SteamAccount{entry.key, persona ? std::optional<std::string>(*persona) : std::nullopt};
  }
  return chosen;
}

PlatformsOverview platforms_overview(AppState& state, const PsnClient* psn) {
  PlatformsOverview out;
  std::optional<std::filesystem::path> steam_path;
  // The scan's fields are copied inside the read callback, and the file and database work below
  // happens after the callback has returned.
  state.library.steam_scan.read([&](const SteamScan& scan) {
    steam_path = scan.steam_path;
    out.steam.game_count = scan.games.size();
    out.steam.library_count = scan.libraries.size();
    out.steam.scan_warnings = scan.warnings;
  });
  out.steam.running = state.current_tracking_status().steam_running;
  if (steam_path) {
    out.steam.path = utf8_make_valid(steam_path->string());
    // The file is read with at most kLauncherFileMaxBytes. When it cannot be read, account stays
    // empty.
    if (auto text = read_text_file(*steam_path / "config" / "loginusers.vdf", kLauncherFileMaxBytes))
      out.steam.account = choose_steam_account(parse_vdf(*text));
  }
  // The result of with_read_db is ignored. If the database cannot be read, last_scan_at stays
  // empty and psn keeps its default value, unless a client fills it below.
  with_read_db(state, [&](Database& db) {
    if (auto read = meta_get(db, meta_key::kLastScanAt); read && *read)
      out.steam.last_scan_at = parse_stored_i64(**read);
    if (!psn) out.psn = stored_psn_status(db);
  });
  // When a client is given, its live status is used and the database is not consulted for
  // PlayStation.
  if (psn) out.psn = psn->status_copy();
  out.epic = epic_platform_info(state.library);
  return out;
}
