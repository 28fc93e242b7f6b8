#pragma once
// The PlayStation status record: rebuilt from the database by refresh_psn_status, written as
// JSON (fourteen members, absent ones as null) for the event "psn-status", the connect and
// disconnect replies and the member "psn" of the platform overview.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_handle.h"
#include "db/sqlite.h"
#include "psn/psn_client.h"

struct PsnAccountRow {
  std::optional<std::string> online_id;
  std::optional<int64_t> consent_at;
  std::optional<int64_t> connected_at;
  std::optional<int64_t> last_sync_at;
  std::optional<std::string> last_sync_status;
  std::optional<std::string> last_error;
};
AppResult<std::optional<PsnAccountRow>> load_psn_account(Database& db);

// The caller holds the database lock; never fails (what cannot be read shows as null or 0).
void refresh_psn_status(PsnClient& client, Database& db, const std::string& state,
                        const std::optional<std::string>& message);

// The record while no client exists: "disconnected" with what the database holds.
PsnStatus stored_psn_status(Database& db);

nlohmann::ordered_json serialize_psn_status(const PsnStatus& status);
void emit_psn_status(AppHandle& app, const PsnStatus& status);
// Emits "psn-status" with a copy of the client's status.
void publish_psn_status(AppHandle& app, const PsnClient& client);

// "ps4_game" → "PS4", "pspc_game" → "PC", "ps5_native_game" → "PS5", else none.
std::optional<std::string> parse_psn_title_platform(const std::optional<std::string>& category);
