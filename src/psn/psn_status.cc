/*
 * Assembles PsnStatus from the platform_accounts row, the psn_titles count and the imported
 * play-time totals. refresh_psn_status writes it into the client's status under its writer lock,
 * adding the connected flag, the given state word and a pending retry time. stored_psn_status
 * builds the same record with no client. Read failures show as empty fields or zero, never as
 * errors.
 */
#include "psn/psn_status.h"

#include "db/imported_play_time.h"

namespace {

// Without a row every account field is cleared, so a deleted row leaves no old values behind.
void fill_from_database(PsnStatus& out, Database& db, const std::optional<PsnAccountRow>& row,
                        const std::optional<std::string>& message) {
  if (row) {
    out.online_id = row->online_id;
    out.consent_at = row->consent_at;
    out.connected_at = row->connected_at;
    out.last_sync_at = row->last_sync_at;
    out.last_sync_status = row->last_sync_status;
  } else {
    out.online_id.reset();
    out.consent_at.reset();
    out.connected_at.reset();
    out.last_sync_at.reset();
    out.last_sync_status.reset();
  }
  // An explicit message wins; otherwise last_error shows only when a sync status exists and is not
  // "ok", so an old error is hidden after a successful sync.
  if (message)
    out.message = message;
  else if (row && row->last_sync_status && *row->last_sync_status != "ok")
    out.message = row->last_error;
  else
    out.message.reset();
  out.poll_interval_seconds = kPsnPollIntervalSeconds;
  out.title_count = 0;
  // A failed prepare or step leaves the count at 0.
  if (auto stmt = db.prepare("SELECT COUNT(*) FROM psn_titles"))
    if (auto step = stmt->step(); step && *step) out.title_count = stmt->int64(0);
}

// Sums every title's imported seconds, saturating at INT64_MAX; a failed load gives 0.
int64_t imported_seconds(Database& db) {
  int64_t sum = 0;
  if (auto totals = load_psn_imported_totals(db))
    for (const ImportedTotal& t : *totals)
      if (__builtin_add_overflow(sum, t.seconds, &sum)) sum = INT64_MAX;
  return sum;
}

}  // namespace

// Reads the one 'psn' row; no row gives an empty optional, only prepare or step failures are
// errors. Column order matches PsnAccountRow's fields.
AppResult<std::optional<PsnAccountRow>> load_psn_account(Database& db) {
  auto stmt = db.prepare(
      "SELECT online_id, consent_at, connected_at, last_sync_at, last_sync_status, last_error FROM "
      "platform_accounts WHERE platform = 'psn'");
  if (!stmt) return std::unexpected(stmt.error());
  auto step = stmt->step();
  if (!step) return std::unexpected(step.error());
  if (!*step) return std::optional<PsnAccountRow>();
  return std::optional<PsnAccountRow>(PsnAccountRow{stmt->opt_text(0), stmt->opt_int64(1), stmt->opt_int64(2),
                                                    stmt->opt_int64(3), stmt->opt_text(4), stmt->opt_text(5)});
}

void refresh_psn_status(PsnClient& client, Database& db, const std::string& state,
                        const std::optional<std::string>& message) {
  // The row and imported seconds are read before the writer lock is taken; the title count is read
  // inside fill_from_database while it is held.
  auto account = load_psn_account(db);
  const std::optional<PsnAccountRow> row = account ? *account : std::nullopt;
  const int64_t imported = imported_seconds(db);
  const int64_t now = client.now();
  WriterLock lock(client.status_mutex);
  PsnStatus& s = client.status;
  s.connected = client.connected.load();
  s.state = state;
  fill_from_database(s, db, row, message);
  {
    MutexLock schedule(client.schedule_mutex);
    // The retry time is shown only while it lies in the future; a passed or zero time shows as
    // none.
    s.retry_at = now < client.schedule.retry_at ? std::optional<int64_t>(client.schedule.retry_at) : std::nullopt;
  }
  s.imported_seconds = imported;
  // A disconnected status carries no presence.
  if (!s.connected) s.presence.reset();
}

PsnStatus stored_psn_status(Database& db) {
  PsnStatus s;
  s.state = "disconnected";
  auto account = load_psn_account(db);
  fill_from_database(s, db, account ? *account : std::nullopt, std::nullopt);
  s.imported_seconds = imported_seconds(db);
  return s;
}

void emit_psn_status(AppHandle& app, const PsnStatus& status) {
  // With no PsnEvents registered the status goes nowhere.
  if (auto events = app.states().get<PsnEvents>()) events->status_changed(status);
}

void publish_psn_status(AppHandle& app, const PsnClient& client) { emit_psn_status(app, client.status_copy()); }

std::optional<std::string> parse_psn_title_platform(const std::optional<std::string>& category) {
  if (!category) return std::nullopt;
  if (*category == "ps4_game") return "PS4";
  if (*category == "pspc_game") return "PC";
  if (*category == "ps5_native_game") return "PS5";
  return std::nullopt;
}
