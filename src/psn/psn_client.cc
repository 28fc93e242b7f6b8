/*
 * Builds the PlayStation client and its settings, and performs authenticated web-API GET requests.
 * Settings start from defaults and are then overridden by stored meta values. Base addresses lose
 * trailing slashes both here and in the constructor, so a path can be appended directly.
 * psn_api_get sends through the client's API agent and turns HTTP failures, oversized bodies, bad
 * JSON and in-body "error" members into PsnError values.
 */
#include "psn/psn_client.h"

#include <fmt/format.h>

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "db/meta.h"

namespace {

// Both agents share the timeouts, CA file, cancel flag and user agent; only the redirect limit
// differs.
HttpClientOptions agent_options(const PsnClientOptions& o, long redirects) {
  HttpClientOptions h;
  h.connect_timeout = o.connect_timeout;
  h.total_timeout = o.total_timeout;
  h.max_redirects = redirects;
  h.user_agent = kPsnUserAgent;
  h.ca_file = o.ca_file;
  h.cancel = o.cancel;
  return h;
}

std::string lower_ascii(std::string s) {
  // The cast to unsigned char keeps UTF-8 bytes above 0x7F valid arguments for tolower.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

std::string basic_credentials(const std::string& client_id, const std::string& secret) {
  const std::string plain = client_id + ":" + secret;
  // The encoded length includes the terminating NUL, for example 5 bytes for the 3-byte "a:b". The
  // resize then drops that NUL.
  std::string out(sodium_base64_ENCODED_LEN(plain.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string strip_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

PsnSettings default_psn_settings() {
  return PsnSettings{
      .account_base_url = "https://ca.account.sony.com/api/authz/v3/oauth",
      .api_base_url = "https://m.np.playstation.com/api",
      .client_id = "4c2e7a90-5d13-4b8f-a6e2-71f0c9d3b5a8",
      .client_credentials = "Q2xpBY89GMAFiOZqAWoofKRjyghYJXWlDRIMzVXaXChqrJXnhzAjdIVkIHalRVJoGON0Gib=",
      .redirect_uri = "app.orrelin.quellarc.psn.signin://redirect",
  };
}

PsnSettings load_psn_settings(Database& db) {
  PsnSettings s = default_psn_settings();
  // A failed read, a missing key and an empty value all count as unset.
  const auto read = [&db](const char* key) -> std::optional<std::string> {
    auto v = meta_get(db, key);
    if (!v || !*v || (*v)->empty()) return std::nullopt;
    return **v;
  };
  const auto https_base = [&](const char* key, std::string& target) {
    if (auto v = read(key); v && v->starts_with("https://")) target = *v;
    target = strip_trailing_slashes(target);
  };
  https_base("psn_account_url", s.account_base_url);
  https_base("psn_api_url", s.api_base_url);
  if (auto v = read("psn_client_id")) s.client_id = *v;
  if (auto v = read("psn_client_credentials")) s.client_credentials = *v;
  // The id and secret given apart make the Basic credentials themselves.
  if (auto secret = read("psn_client_secret")) s.client_credentials = basic_credentials(s.client_id, *secret);
  if (auto v = read("psn_redirect_uri")) s.redirect_uri = *v;
  return s;
}

std::string psn_sso_cookie_page(const PsnSettings& settings) {
  // The cookie page lies on the account service's host, beside its OAuth path.
  const std::string& base = settings.account_base_url;
  const auto scheme_end = base.find("://");
  // The search for '/' starts after "://", so the first slash found begins the path. Everything
  // before it is kept. With no path, npos keeps the whole base.
  const auto path_start = scheme_end == std::string::npos ? std::string::npos : base.find('/', scheme_end + 3);
  return base.substr(0, path_start) + "/api/v1/ssocookie";
}

PsnClient::PsnClient(PsnClientOptions o)
    : settings([&] {
        PsnSettings s = o.settings;
        s.account_base_url = strip_trailing_slashes(s.account_base_url);
        s.api_base_url = strip_trailing_slashes(s.api_base_url);
        return s;
      }()),
      api_agent(agent_options(o, 5)),
      signin_agent(agent_options(o, 0)),
      image_folder(o.image_folder),
      ca_file(o.ca_file),
      secret_store(std::move(o.secret_store)),
      clock(o.clock),
      cancel(o.cancel) {}

std::expected<nlohmann::json, PsnError> psn_api_get(const PsnClient& client, const std::string& path,
                                                    const HttpPairs& query, const std::string& access_token) {
  HttpRequest request;
  request.url = client.settings.api_base_url + path;
  request.query = query;
  request.headers = {{"Authorization", "Bearer " + access_token}, {"Accept", "application/json"}};
  // 16 << 20 bytes (16 MiB). A longer body sets `body_cut` and is reported as a network error
  // instead of being parsed.
  request.max_body = 16 << 20;
  auto outcome = client.api_agent.send(request);
  // Transport failures and statuses of 400 and above are classified by map_psn_http_error.
  if (!outcome || outcome->status >= 400) return std::unexpected(map_psn_http_error(outcome));
  if (outcome->body_cut) return std::unexpected(PsnError::network("Antwort ist zu groß"));
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(outcome->body);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(PsnError::unreadable_reply(fmt::format("Ungültiges JSON: {}", e.what())));
  }
  if (value.is_object() && value.contains("error")) {
    const nlohmann::json& error = value["error"];
    std::optional<std::string> message;
    if (error.is_object() && error.contains("message")) message = json_value_to_string(error["message"]);
    // The error's "message" is used when it is a non-blank string; otherwise the whole error value
    // is dumped as JSON.
    const std::string text = message ? *message : error.dump();
    const std::string low = lower_ascii(text);
    // "not found" is checked before the token words, so "token not found" gives NotAvailable.
    // "Access token expired" gives AuthExpired.
    if (low.find("not found") != std::string::npos) return std::unexpected(PsnError::not_available());
    if (low.find("token") != std::string::npos || low.find("unauthorized") != std::string::npos ||
        low.find("expired") != std::string::npos)
      return std::unexpected(PsnError::auth_expired());
    return std::unexpected(PsnError::unexpected(text));
  }
  return value;
}
