#pragma once
// The one PlayStation client of a run: the web-API and sign-in agents, the stored sign-in, the
// token cache, the status the pages see, the schedule of the PlayStation thread and its flags.
// It is a managed state, created by the start-up step "restore". The estimated sessions live in
// AppState::psn_sessions.
//
// Lock order: the database lock first, then `status_mutex` and inside it `schedule_mutex`, or
// then AppState::psn_sessions_mutex, or then `token_mutex`. No lock of the client is held while
// the database lock is taken, and none across a network request.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/mutex.h"
#include "db/sqlite.h"
#include "net/http_client.h"
#include "psn/psn_error.h"
#include "psn/secret_store.h"

// Settings "psn_account_url", "psn_api_url", "psn_client_id", "psn_client_credentials" (Base64
// of id:secret for the Basic header), "psn_client_secret" (when set, the credentials are made
// from the id and it) and "psn_redirect_uri". Missing, unreadable or (for the two base
// addresses) non-https values give the defaults; trailing "/" are removed.
struct PsnSettings {
  std::string account_base_url;
  std::string api_base_url;
  std::string client_id;
  std::string client_credentials;
  std::string redirect_uri;
};
PsnSettings default_psn_settings();
PsnSettings load_psn_settings(Database& db);
std::string strip_trailing_slashes(std::string url);
// Base64 of "id:secret".
std::string basic_credentials(const std::string& client_id, const std::string& secret);
// The account service's page showing the NPSSO cookie, and the PlayStation home page.
std::string psn_sso_cookie_page(const PsnSettings& settings);
inline constexpr const char* kPsnHomePage = "https://www.playstation.com/";

inline constexpr const char* kPsnUserAgent = "Orrelin-Desktop/0.3";
inline constexpr const char* kPsnScope = "psn:mobile.v2.core psn:clientapp";
inline constexpr int64_t kPsnPollIntervalSeconds = 60;

struct PsnTokens {
  std::string access_token;
  std::string refresh_token;
  int64_t access_expires_at = 0;
  int64_t refresh_expires_at = 0;
};

struct PsnSchedule {
  int64_t next_presence_at = 0;
  int64_t retry_at = 0;
  int64_t backoff_seconds = 0;
};

struct PsnPresence {
  bool online = false;
  std::optional<std::string> platform;
  std::optional<std::string> game_name;
  std::optional<std::string> device;
  std::optional<int64_t> since;
  bool operator==(const PsnPresence&) const = default;
};

struct PsnStatus {
  bool connected = false;
  std::string state;
  std::optional<std::string> online_id;
  std::optional<int64_t> consent_at;
  std::optional<int64_t> connected_at;
  std::optional<int64_t> last_sync_at;
  std::optional<std::string> last_sync_status;
  std::optional<std::string> message;
  std::optional<int64_t> retry_at;
  std::optional<PsnPresence> presence;
  std::optional<int64_t> presence_checked_at;
  int64_t poll_interval_seconds = 0;
  int64_t title_count = 0;
  int64_t imported_seconds = 0;
};

struct PsnClientOptions {
  PsnSettings settings;
  std::filesystem::path image_folder;  // the image cache; covers go to its "psn"
  std::unique_ptr<SecretStore> secret_store;
  std::optional<std::filesystem::path> ca_file;  // test authorities, for the covers too
  const Clock* clock = &SystemClock::instance();
  const ClosingFlag* cancel = nullptr;
  // Shorter limits for tests; the defaults are 10 s connect and 25 s overall.
  std::chrono::milliseconds connect_timeout{10000};
  std::chrono::milliseconds total_timeout{25000};
};

struct PsnClient {
  explicit PsnClient(PsnClientOptions options);

  const PsnSettings settings;
  const HttpClient api_agent;     // up to 5 redirects; web API and token requests
  const HttpClient signin_agent;  // no redirects: the authorize answer reaches the caller
  const std::filesystem::path image_folder;
  const std::optional<std::filesystem::path> ca_file;
  const std::unique_ptr<SecretStore> secret_store;
  const Clock* const clock;
  const ClosingFlag* const cancel;

  Mutex token_mutex;
  std::optional<PsnTokens> token_cache GUARDED_BY(token_mutex);
  mutable SharedMutex status_mutex;
  PsnStatus status GUARDED_BY(status_mutex);
  Mutex schedule_mutex ACQUIRED_AFTER(status_mutex);
  PsnSchedule schedule GUARDED_BY(schedule_mutex);

  std::atomic<bool> connected{false};
  std::atomic<bool> sync_requested{false};

  int64_t now() const { return clock->now_unix(); }
  PsnStatus status_copy() const {
    ReaderLock lock(status_mutex);
    return status;
  }
};

// The authenticated GET of the web API: base address + path, query pairs in order, Bearer token.
// An answer with a top-level "error" member fails although its status was good.
std::expected<nlohmann::json, PsnError> psn_api_get(const PsnClient& client, const std::string& path,
                                                    const HttpPairs& query, const std::string& access_token);
