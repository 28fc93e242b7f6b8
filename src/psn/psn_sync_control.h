#pragma once
// What the PlayStation thread's steps share: the access token (renewed from the stored sign-in,
// with one forced renewal when the web API refuses it), the back-off after a failure, the stored
// result of a synchronisation.
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "psn/psn_client.h"

inline constexpr int64_t kPsnTokenMarginSeconds = 60;

std::expected<std::string, PsnError> ensure_psn_access_token(PsnClient& client, bool force);

// Runs request(token) with the cached token; on AuthExpired once more with a forced renewal.
template <class T>
std::expected<T, PsnError> with_psn_token(
    PsnClient& client, const std::function<std::expected<T, PsnError>(const std::string&)>& request) {
  auto token = ensure_psn_access_token(client, false);
  if (!token) return std::unexpected(token.error());
  auto first = request(*token);
  if (first || first.error().kind != PsnError::Kind::AuthExpired) return first;
  auto forced = ensure_psn_access_token(client, true);
  if (!forced) return std::unexpected(forced.error());
  return request(*forced);
}

// Applies the back-off of the error and gives the status word; an authentication failure
// disconnects, ends the estimated sessions and stores "auth_expired". Takes the database lock
// itself; the caller holds none.
std::string handle_psn_sync_error(AppState& state, PsnClient& client, const PsnError& error);

AppResult<void> record_psn_sync_result(Database& db, int64_t now, const std::string& result,
                                       const std::optional<std::string>& error_text);
