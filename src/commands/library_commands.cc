#include "commands/library_commands.h"

#include <mutex>

#include "app/app_state.h"
#include "commands/command_reply.h"
#include "db/meta.h"
#include "db/meta_keys.h"
#include "library/epic_platform_info.h"
#include "library/steam_scan.h"
#include "base/text_file.h"
#include "base/text_util.h"
#include "db/imported_play_time.h"

namespace {

bool is_steam_id(const std::string& key) {
  if (key.size() != 17) return false;
  for (char c : key)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

AppResult<uint64_t> refresh_game_data(AppState& state, const LibrarySources& sources) {
  (void)scan_libraries(state, sources);
  std::lock_guard lock(state.db_mutex);
  if (auto r = state.db.exec(kRefreshSessionNamesSql); !r) return std::unexpected(r.error());
  return static_cast<uint64_t>(state.db.changes());
}

nlohmann::ordered_json epic_rescan(AppState& state, const LibrarySources& sources) {
  LibraryContext ctx = library_context(state, sources);
  return serialize_platform_info(rescan_epic(ctx));
}

nlohmann::ordered_json serialize_rescan_report(const RescanReport& report) {
  nlohmann::ordered_json out;
  out["steamPath"] = opt_json(report.steam_path);
  out["libraryCount"] = report.library_count;
  out["gameCount"] = report.game_count;
  out["warnings"] = report.warnings;
  return out;
}

std::optional<SteamAccount> choose_steam_account(const VdfNode& root) {
  const VdfNode* users = vdf_find_key(root, "users");
  if (!users || !users->is_block()) return std::nullopt;
  std::optional<SteamAccount> chosen;
  std::pair<bool, int64_t> best{false, 0};
  for (const VdfEntry& entry : users->entries()) {
    if (!is_steam_id(entry.key)) continue;
    const std::string* most_recent = vdf_find_text(entry.value, "MostRecent");
    const std::string* stamp = vdf_find_text(entry.value, "Timestamp");
    const std::string* persona = vdf_find_text(entry.value, "PersonaName");
    const std::pair<bool, int64_t> rank{most_recent && *most_recent == "1",
                                        stamp ? parse_stored_i64(*stamp).value_or(0) : 0};
    if (chosen && !(rank > best)) continue;
    best = rank;
    chosen = SteamAccount{entry.key, persona ? std::optional<std::string>(*persona) : std::nullopt};
  }
  return chosen;
}

nlohmann::ordered_json disconnected_psn_status(Database& db) {
  nlohmann::ordered_json out;
  std::optional<std::string> online_id, last_sync_status, message;
  std::optional<int64_t> consent_at, connected_at, last_sync_at;
  if (auto stmt = db.prepare(
          "SELECT online_id, consent_at, connected_at, last_sync_at, last_sync_status, last_error "
          "FROM platform_accounts WHERE platform = 'psn'")) {
    if (auto row = stmt->step(); row && *row) {
      online_id = stmt->opt_text(0);
      consent_at = stmt->opt_int64(1);
      connected_at = stmt->opt_int64(2);
      last_sync_at = stmt->opt_int64(3);
      last_sync_status = stmt->opt_text(4);
      if (last_sync_status && *last_sync_status != "ok") message = stmt->opt_text(5);
    }
  }
  int64_t title_count = 0;
  if (auto stmt = db.prepare("SELECT COUNT(*) FROM psn_titles")) {
    if (auto row = stmt->step(); row && *row) title_count = stmt->int64(0);
  }
  int64_t imported = 0;
  if (auto totals = load_psn_imported_totals(db)) {
    for (const ImportedTotal& t : *totals)
      if (__builtin_add_overflow(imported, t.seconds, &imported)) imported = INT64_MAX;
  }
  out["connected"] = false;
  out["state"] = "disconnected";
  out["onlineId"] = opt_json(online_id);
  out["consentAt"] = opt_json(consent_at);
  out["connectedAt"] = opt_json(connected_at);
  out["lastSyncAt"] = opt_json(last_sync_at);
  out["lastSyncStatus"] = opt_json(last_sync_status);
  out["message"] = opt_json(message);
  out["retryAt"] = nullptr;
  out["presence"] = nullptr;
  out["presenceCheckedAt"] = nullptr;
  out["pollIntervalSeconds"] = 60;
  out["titleCount"] = title_count;
  out["importedSeconds"] = imported;
  return out;
}

nlohmann::ordered_json platforms_overview(AppState& state) {
  return state.library.steam_scan.read([&state](const SteamScan& scan) {
    const bool steam_running = state.current_tracking_status().steam_running;

    std::optional<SteamAccount> account;
    if (scan.steam_path) {
      if (auto text = read_text_file(*scan.steam_path / "config" / "loginusers.vdf"))
        account = choose_steam_account(parse_vdf(*text));
    }

    std::optional<int64_t> last_scan_at;
    nlohmann::ordered_json psn;
    {
      std::lock_guard lock(state.db_mutex);
      if (auto read = meta_get(state.db, meta_key::kLastScanAt); read && *read)
        last_scan_at = parse_stored_i64(**read);
      psn = disconnected_psn_status(state.db);
    }

    nlohmann::ordered_json steam;
    steam["installed"] = scan.steam_path.has_value();
    steam["path"] = scan.steam_path ? nlohmann::ordered_json(utf8_make_valid(scan.steam_path->string()))
                                    : nlohmann::ordered_json(nullptr);
    steam["running"] = steam_running;
    steam["gameCount"] = static_cast<uint64_t>(scan.games.size());
    steam["libraryCount"] = static_cast<uint64_t>(scan.libraries.size());
    steam["userName"] = account ? opt_json(account->persona_name) : nlohmann::ordered_json(nullptr);
    steam["steamId"] = account ? nlohmann::ordered_json(account->steam_id) : nlohmann::ordered_json(nullptr);
    steam["lastScanAt"] = opt_json(last_scan_at);
    steam["scanWarnings"] = scan.warnings;

    nlohmann::ordered_json out;
    out["steam"] = std::move(steam);
    out["epic"] = serialize_platform_info(epic_platform_info(state.library));
    out["psn"] = std::move(psn);
    return out;
  });
}
