#pragma once
// The PlayStation status record: rebuilt from the database by refresh_psn_status, shown by the
// event "psn-status", the connect and disconnect replies and the member "psn" of the platform
// overview (its JSON is written in commands/psn_json), and where the feature reports
// (`PsnEvents`).
#include <optional>
#include <string>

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

// Where the PlayStation feature reports: its status and that a synchronisation or the presence
// poll changed the library or the sessions (the pages' "psn-status", "library-changed",
// "sessions-changed"). Registered as managed state by the host; none: nowhere.
class PsnEvents {
 public:
  virtual ~PsnEvents() = default;
  virtual void status_changed(const PsnStatus& status) = 0;
  virtual void library_changed() = 0;
  virtual void sessions_changed() = 0;
};

// To the registered PsnEvents.
void emit_psn_status(AppHandle& app, const PsnStatus& status);
// The same with a copy of the client's status.
void publish_psn_status(AppHandle& app, const PsnClient& client);

// "ps4_game" → "PS4", "pspc_game" → "PC", "ps5_native_game" → "PS5", else none.
std::optional<std::string> parse_psn_title_platform(const std::optional<std::string>& category);
