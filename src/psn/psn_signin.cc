/*
 * Carries a pasted NPSSO cookie value through sign-in. extract_npsso cleans the pasted text.
 * connect_psn_account sends the value as a cookie to the authorize endpoint and reads the code
 * from the redirect's Location header. request_psn_token trades that code for tokens,
 * save_psn_tokens puts the refresh token into the secret store and the pair into the client's
 * cache, and fetch_psn_online_id reads the profile. The account row is then upserted and the
 * client marked connected, with a fresh schedule and a requested sync; request_psn_token and
 * psn_refresh_form also serve later renewals.
 */
#include "psn/psn_signin.h"

#include <fmt/format.h>

#include "base/text_util.h"
#include "psn/psn_readers.h"
#include "psn/psn_status.h"

namespace {

// True when trimming removes something or the piece is empty; holds_space calls it on single
// characters, so any character that trim_unicode_space strips counts as space.
bool is_unicode_space(std::string_view s) { return trim_unicode_space(s).size() != s.size() || s.empty(); }

// Whether any character of the UTF-8 text is white space.
bool holds_space(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Sequence length from the UTF-8 lead byte: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
    // 11110xxx four, anything else one, so the loop always advances. For example 0xE3 gives (0xE3
    // >> 4) == 14, three bytes.
    const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // The min keeps a sequence cut off at the end of the text inside the view.
    if (is_unicode_space(text.substr(i, std::min(len, text.size() - i)))) return true;
    i += len;
  }
  return false;
}

// Reads an integer member as int64_t; missing keys, floats, strings and unsigned values above
// INT64_MAX give none, so callers fall back to their defaults.
std::optional<int64_t> read_i64(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object() || !obj.contains(key)) return std::nullopt;
  const auto& v = obj[key];
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
  if (v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX)) return v.get<int64_t>();
  return std::nullopt;
}

}  // namespace

// The text is trimmed first, then any number of quotes is stripped from both ends, so ` "abc…" `
// becomes abc…; only then is the JSON member looked for.
std::optional<std::string> extract_npsso(std::string_view pasted) {
  std::string_view s = trim_unicode_space(pasted);
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  constexpr std::string_view kMember = "\"npsso\":\"";
  // When the member is present, the value is the text after it, cut before a second occurrence of
  // the member, with trailing quotes and braces dropped; `{"npsso":"abc…"}` yields abc….
  if (const auto at = s.find(kMember); at != std::string_view::npos) {
    std::string_view rest = s.substr(at + kMember.size());
    if (const auto next = rest.find(kMember); next != std::string_view::npos) rest = rest.substr(0, next);
    while (!rest.empty() && (rest.back() == '"' || rest.back() == '}')) rest.remove_suffix(1);
    s = rest;
  }
  // The 40 minimum counts bytes of the extracted value, not characters.
  if (s.size() < 40 || holds_space(s)) return std::nullopt;
  return std::string(s);
}

// Walks the '&'-separated pieces after the first '?'. The first piece starting with "code="
// decides, so an empty code gives none instead of a search further on. For example
// "x?a=1&code=Q7&code=Z" gives "Q7".
std::optional<std::string> authorization_code(std::string_view location) {
  const auto q = location.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = location.substr(q + 1);
  while (true) {
    const auto amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    if (piece.starts_with("code=")) {
      const std::string_view code = piece.substr(5);
      if (code.empty()) return std::nullopt;
      return std::string(code);
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

// The form for renewing from a stored refresh token, passed to request_psn_token in place of the
// authorization-code form.
HttpPairs psn_refresh_form(const std::string& refresh_token) {
  return {
      {"refresh_token", refresh_token}, {"grant_type", "refresh_token"}, {"token_format", "jwt"}, {"scope", kPsnScope}};
}

// Sends the form with Basic client credentials. 400, 401 and 403 become AuthExpired, which
// connect_psn_account turns into InvalidNpsso and with_psn_token answers with one forced renewal;
// other failures go through map_psn_http_error.
std::expected<PsnTokens, PsnError> request_psn_token(const PsnClient& client, const HttpPairs& form) {
  HttpRequest request;
  request.method = HttpRequest::Method::Post;
  request.url = client.settings.account_base_url + "/token";
  request.headers = {{"Authorization", "Basic " + client.settings.client_credentials}};
  request.form = form;
  auto outcome = client.api_agent.send(request);
  if (outcome && (outcome->status == 400 || outcome->status == 401 || outcome->status == 403))
    return std::unexpected(PsnError::auth_expired());
  if (!outcome || outcome->status >= 400) return std::unexpected(map_psn_http_error(outcome));
  // A cut-off body is reported as a network error before any parsing.
  if (outcome->body_cut) return std::unexpected(PsnError::network("Antwort ist zu groß"));
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(outcome->body);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(PsnError::unexpected(fmt::format("Antwort mit Token: {}", e.what())));
  }
  // A non-object body or a missing key gives none; otherwise json_value_to_string decides the
  // text.
  const auto member = [&value](const char* key) -> std::optional<std::string> {
    if (!value.is_object() || !value.contains(key)) return std::nullopt;
    return json_value_to_string(value[key]);
  };
  auto access = member("access_token");
  if (!access) return std::unexpected(PsnError::unexpected("Antwort ohne access_token"));
  auto refresh = member("refresh_token");
  if (!refresh) return std::unexpected(PsnError::unexpected("Antwort ohne refresh_token"));
  const int64_t now = client.now();
  // Defaults when a lifetime is missing or unreadable: 3600 s for the access token, 2,592,000 s
  // (30 days) for the refresh token.
  const int64_t expires_in = read_i64(value, "expires_in").value_or(3600);
  const int64_t refresh_in = read_i64(value, "refresh_token_expires_in").value_or(2'592'000);
  PsnTokens tokens{std::move(*access), std::move(*refresh), 0, 0};
  // Expiry is now plus lifetime, saturated at INT64_MAX on overflow; now 1,700,000,000 with
  // expires_in 3600 gives 1,700,003,600.
  if (__builtin_add_overflow(now, expires_in, &tokens.access_expires_at)) tokens.access_expires_at = INT64_MAX;
  if (__builtin_add_overflow(now, refresh_in, &tokens.refresh_expires_at)) tokens.refresh_expires_at = INT64_MAX;
  return tokens;
}

// Only the refresh token and its expiry are kept; ensure_psn_access_token parses exactly these two
// keys back.
std::string stored_secret_text(const PsnTokens& tokens) {
  nlohmann::ordered_json j;
  j["refresh_token"] = tokens.refresh_token;
  j["expires_at"] = tokens.refresh_expires_at;
  return j.dump();
}

// The secret store is written first and the cache only after that succeeds, so a failed store
// leaves the earlier cached tokens in place.
std::expected<void, PsnError> save_psn_tokens(PsnClient& client, const PsnTokens& tokens) {
  if (auto stored = client.secret_store->store(stored_secret_text(tokens)); !stored)
    return std::unexpected(PsnError::unexpected(
        fmt::format("Anmeldedaten konnten nicht sicher gespeichert werden: {}", stored.error().text)));
  MutexLock lock(client.token_mutex);
  client.token_cache = tokens;
  return {};
}

// Tries a top-level onlineId, then profile.onlineId; a top-level id that read_psn_id rejects falls
// through to the nested one. A failed request is an error, a body with neither gives an empty
// optional.
std::expected<std::optional<std::string>, PsnError> fetch_psn_online_id(const PsnClient& client,
                                                                        const std::string& access_token) {
  auto profile = psn_api_get(client, "/userProfile/v1/internal/users/me/profiles", {}, access_token);
  if (!profile) return std::unexpected(profile.error());
  if (profile->is_object()) {
    if (profile->contains("onlineId"))
      if (auto id = read_psn_id((*profile)["onlineId"])) return id;
    if (profile->contains("profile") && (*profile)["profile"].is_object() && (*profile)["profile"].contains("onlineId"))
      return read_psn_id((*profile)["profile"]["onlineId"]);
  }
  return std::optional<std::string>();
}

// Each step returns on failure before the next, so a refused NPSSO writes neither the secret store
// nor the database.
std::expected<PsnStatus, PsnError> connect_psn_account(AppState& state, PsnClient& client, const std::string& pasted) {
  const auto npsso = extract_npsso(pasted);
  if (!npsso) return std::unexpected(PsnError::invalid_npsso());

  HttpRequest authorize;
  authorize.url = client.settings.account_base_url + "/authorize";
  authorize.headers = {{"Cookie", "npsso=" + *npsso}};
  authorize.query = {{"access_type", "offline"},
                     {"client_id", client.settings.client_id},
                     {"redirect_uri", client.settings.redirect_uri},
                     {"response_type", "code"},
                     {"scope", kPsnScope}};
  auto answer = client.signin_agent.send(authorize);
  // Here 400/401/403 means the cookie itself was refused, hence InvalidNpsso rather than
  // AuthExpired.
  if (answer && (answer->status == 400 || answer->status == 401 || answer->status == 403))
    return std::unexpected(PsnError::invalid_npsso());
  if (!answer || answer->status >= 400) return std::unexpected(map_psn_http_error(answer));
  const auto location = answer->header("location");
  // A missing Location header and one without a code are treated alike, as a refused NPSSO.
  const auto code = location ? authorization_code(*location) : std::nullopt;
  if (!code) return std::unexpected(PsnError::invalid_npsso());

  auto tokens = request_psn_token(client, {{"code", *code},
                                           {"redirect_uri", client.settings.redirect_uri},
                                           {"grant_type", "authorization_code"},
                                           {"token_format", "jwt"}});
  if (!tokens) {
    // An AuthExpired from the token endpoint means the code from this NPSSO was refused, so it is
    // reported as InvalidNpsso.
    if (tokens.error().kind == PsnError::Kind::AuthExpired) return std::unexpected(PsnError::invalid_npsso());
    return std::unexpected(tokens.error());
  }
  if (auto saved = save_psn_tokens(client, *tokens); !saved) return std::unexpected(saved.error());
  auto online = fetch_psn_online_id(client, tokens->access_token);
  // A failed profile request does not fail sign-in; the tokens are already saved and the id stays
  // null.
  const std::optional<std::string> online_id = online ? *online : std::nullopt;

  {
    MutexLock lock(state.db_mutex);
    const int64_t now = client.now();
    // Upsert of the one 'psn' row: ?1 is the online id, ?2 the time for both consent_at and
    // connected_at. COALESCE keeps an earlier stored id when this one is null, and last_error is
    // cleared.
    auto stmt = state.db.prepare(
        "INSERT INTO platform_accounts (platform, online_id, consent_at, connected_at, last_error) VALUES ('psn', "
        "?1, ?2, ?2, NULL) ON CONFLICT(platform) DO UPDATE SET online_id = COALESCE(excluded.online_id, "
        "online_id), consent_at = excluded.consent_at, connected_at = excluded.connected_at, last_error = NULL");
    AppResult<void> written =
        stmt ? stmt->bind(1, online_id).bind(2, now).run() : AppResult<void>(std::unexpected(stmt.error()));
    if (!written) return std::unexpected(PsnError::unexpected(written.error().display()));
    // The flag is set only after the row is written and while the database lock is held, the same
    // lock run_psn_full_sync_step takes before checking it.
    client.connected.exchange(true);
    {
      MutexLock schedule(client.schedule_mutex);
      // A fresh schedule drops any back-off and presence timer from an earlier connection; the
      // sync request makes the next psn_tick run a full synchronisation.
      client.schedule = PsnSchedule{};
    }
    client.sync_requested.exchange(true);
    refresh_psn_status(client, state.db, "connected", std::nullopt);
  }
  // Taken after the block, so the copy carries the "connected" status just written.
  return client.status_copy();
}
