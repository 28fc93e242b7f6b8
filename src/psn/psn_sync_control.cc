/*
 * Holds what the PlayStation thread's steps share. ensure_psn_access_token answers from the token
 * cache while it is valid, else renews from the refresh token in the secret store and saves the
 * new pair. handle_psn_sync_error turns an error kind into a retry time and a status word, and
 * disconnects on authentication failures. record_psn_sync_result writes the outcome into the
 * account row.
 */
#include "psn/psn_sync_control.h"

#include <algorithm>

#include "base/log.h"
#include "psn/psn_signin.h"

// The cache is used until kPsnTokenMarginSeconds (60 s) before expiry: expiry 10,000 serves it up
// to now 9,939. force skips it, as with_psn_token does after a refused token.
std::expected<std::string, PsnError> ensure_psn_access_token(PsnClient& client, bool force) {
  const int64_t now = client.now();
  if (!force) {
    MutexLock lock(client.token_mutex);
    if (client.token_cache && now < client.token_cache->access_expires_at - kPsnTokenMarginSeconds)
      return client.token_cache->access_token;
  }
  auto stored = client.secret_store->load();
  if (!stored) return std::unexpected(PsnError::unexpected(stored.error().text));
  // Nothing stored, unparseable text and an expired refresh token all become AuthExpired, which
  // handle_psn_sync_error treats as a disconnect.
  if (!*stored) return std::unexpected(PsnError::auth_expired());
  std::string refresh_token;
  int64_t expires_at = 0;
  try {
    const auto j = nlohmann::json::parse(**stored);
    refresh_token = j.at("refresh_token").get<std::string>();
    expires_at = j.at("expires_at").get<int64_t>();
  } catch (const nlohmann::json::exception&) {
    return std::unexpected(PsnError::auth_expired());
  }
  if (expires_at <= now) return std::unexpected(PsnError::auth_expired());
  auto tokens = request_psn_token(client, psn_refresh_form(refresh_token));
  if (!tokens) return std::unexpected(tokens.error());
  if (auto saved = save_psn_tokens(client, *tokens); !saved) return std::unexpected(saved.error());
  return tokens->access_token;
}

std::string handle_psn_sync_error(AppState& state, PsnClient& client, const PsnError& error) {
  log_warn("PlayStation: " + describe_psn_error(error));
  const int64_t now = client.now();
  switch (error.kind) {
    case PsnError::Kind::RateLimited: {
      // The same bounds as the Retry-After that the error's text was made from.
      constexpr auto kMin = static_cast<int64_t>(kPsnMinRetrySeconds);
      constexpr auto kMax = static_cast<int64_t>(kPsnMaxRetrySeconds);
      MutexLock lock(client.schedule_mutex);
      PsnSchedule& s = client.schedule;
      // The back-off doubles on each rate limit, clamped between 120 s and kMax: from 0 it goes
      // 120, 240, 480. The INT64_MAX / 2 test keeps the doubling from overflowing.
      s.backoff_seconds =
          std::clamp<int64_t>(s.backoff_seconds > INT64_MAX / 2 ? INT64_MAX : s.backoff_seconds * 2, 120, kMax);
      int64_t wait = s.backoff_seconds;
      // A Retry-After replaces the doubled wait, and the result is then held within kMin and kMax.
      if (error.retry_after)
        wait = *error.retry_after > kPsnMaxRetrySeconds ? kMax : static_cast<int64_t>(*error.retry_after);
      s.retry_at = now + std::clamp<int64_t>(wait, kMin, kMax);
      return "rate_limited";
    }
    case PsnError::Kind::NotAvailable:
    case PsnError::Kind::Unexpected: {
      MutexLock lock(client.schedule_mutex);
      // Fixed waits: 300 s after an unavailable service or unexpected answer, 60 s when offline.
      client.schedule.retry_at = now + 300;
      return "error";
    }
    case PsnError::Kind::Network: {
      MutexLock lock(client.schedule_mutex);
      client.schedule.retry_at = now + 60;
      return "offline";
    }
    case PsnError::Kind::InvalidNpsso:
    case PsnError::Kind::AuthExpired:
      break;
  }
  // A disconnect that came first has already ended the sessions and may have deleted the row.
  if (!client.connected.exchange(false)) return "auth_expired";
  // The database lock is taken before the sessions lock. Results of closing and recording are
  // ignored; the word is returned either way.
  MutexLock db(state.db_mutex);
  {
    MutexLock sessions(state.psn_sessions_mutex);
    (void)close_tracked_session(state.psn_sessions, state.db);
  }
  (void)record_psn_sync_result(state.db, now, "auth_expired", describe_psn_error(error));
  return "auth_expired";
}

AppResult<void> record_psn_sync_result(Database& db, int64_t now, const std::string& result,
                                       const std::optional<std::string>& error_text) {
  // last_sync_at advances only for "ok"; every call overwrites last_sync_status and last_error, so
  // an "ok" with no text clears the error.
  auto stmt = db.prepare(
      "UPDATE platform_accounts SET last_sync_at = CASE WHEN ?2 = 'ok' THEN ?1 ELSE last_sync_at END,\n"
      "last_sync_status = ?2, last_error = ?3 WHERE platform = 'psn'");
  if (!stmt) return std::unexpected(stmt.error());
  return stmt->bind(1, now).bind(2, result).bind(3, error_text).run();
}
