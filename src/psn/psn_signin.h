#pragma once
// Sign-in with the pasted NPSSO cookie: authorize (the redirect carries a code), exchange the
// code for tokens, keep the refresh token in the secret store, learn the online id, record the
// account and mark the client connected. All of it blocks; run it on a worker. Tokens and the
// NPSSO value are never logged nor put into a reply or an event.
#include <expected>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "psn/psn_client.h"

// The NPSSO value of the pasted text (the bare value, quoted, or the whole {"npsso":"…"}); none
// when it is shorter than 40 bytes or holds white space.
std::optional<std::string> extract_npsso(std::string_view pasted);

// The value of the first "code=" piece of the query of a Location header (not decoded).
std::optional<std::string> authorization_code(std::string_view location);

std::expected<PsnStatus, PsnError> connect_psn_account(AppState& state, PsnClient& client, const std::string& pasted);

// POST of a four-pair form to the token endpoint.
std::expected<PsnTokens, PsnError> request_psn_token(const PsnClient& client, const HttpPairs& form);
HttpPairs psn_refresh_form(const std::string& refresh_token);
// {"refresh_token":"…","expires_at":…}
std::string stored_secret_text(const PsnTokens& tokens);
std::expected<void, PsnError> save_psn_tokens(PsnClient& client, const PsnTokens& tokens);
std::expected<std::optional<std::string>, PsnError> fetch_psn_online_id(const PsnClient& client,
                                                                        const std::string& access_token);
