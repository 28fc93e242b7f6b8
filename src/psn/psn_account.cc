/*
 * Disconnects the PlayStation account. It clears the connected flag, closes any tracked session,
 * drops the cached tokens and removes the stored sign-in, all under the database lock and in the
 * declared lock order. It then either deletes every PlayStation record and cached cover, or only
 * clears the account's timestamps and error.
 */
#include "psn/psn_account.h"

#include "db/sql_transaction.h"
#include "psn/psn_status.h"
#include "sessions/session.h"

namespace {

// Runs all deletes in one transaction; the first failing statement returns before the commit.
AppResult<void> delete_psn_data(Database& db) {
  SqlTransaction tx(db);
  if (auto r = tx.begin(); !r) return r;
  for (const char* sql : {"DELETE FROM sessions WHERE platform = 'psn'", "DELETE FROM psn_titles",
                          "DELETE FROM platform_accounts WHERE platform = 'psn'"})
    if (auto r = db.exec(sql); !r) return r;
  if (auto r = delete_orphan_titles(db); !r) return r;
  return tx.commit();
}

}  // namespace

AppResult<PsnStatus> disconnect_psn_account(AppState& state, PsnClient& client, bool delete_data) {
  // Cleared before any lock is taken, so other threads see the account as disconnected at once.
  client.connected.exchange(false);
  {
    MutexLock db(state.db_mutex);
    {
      MutexLock sessions(state.psn_sessions_mutex);
      (void)close_tracked_session(state.psn_sessions, state.db);
    }
    {
      MutexLock tokens(client.token_mutex);
      client.token_cache.reset();
    }
    if (auto removed = client.secret_store->remove(); !removed) return std::unexpected(removed.error());
    if (delete_data) {
      if (auto deleted = delete_psn_data(state.db); !deleted) return std::unexpected(deleted.error());
      std::error_code ec;
      // Removal errors go into `ec`, so a missing or locked folder never fails the disconnect.
      std::filesystem::remove_all(client.image_folder / "psn", ec);
    } else {
      auto cleared = state.db.exec(
          "UPDATE platform_accounts SET connected_at = NULL, consent_at = NULL, last_error = NULL WHERE platform = "
          "'psn'");
      if (!cleared) return std::unexpected(cleared.error());
    }
    refresh_psn_status(client, state.db, "disconnected", std::nullopt);
  }
  // Read after the database lock is released; status_copy takes only `status_mutex`.
  return client.status_copy();
}

std::optional<std::string> psn_page_url(const PsnSettings& settings, std::string_view page) {
  if (page == "signin") return std::string(kPsnHomePage);
  if (page == "npsso") return psn_sso_cookie_page(settings);
  return std::nullopt;
}
