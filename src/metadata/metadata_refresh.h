#pragma once
// The metadata pass: on the thread "orrelin-metadata", at most one at a time, it asks the Steam
// store about every Steam game of the last scan whose stored data is due (one request at a time,
// 1.2 s apart), keeps the answers in `game_metadata`, fills the image cache of every Steam and
// (online) Epic game and stores "metadata_synced_at". The database lock is held only for single
// reads and writes, never across a request, a pause or a file operation. Closing the program
// ends a running request and the pause at once; the pass then stops before the next game.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/closing_flag.h"
#include "app/app_handle.h"
#include "app/app_state.h"
#include "metadata/http_agent.h"
#include "metadata/metadata_rows.h"

inline constexpr const char* kMetadataThreadName = "orrelin-metadata";
inline constexpr const char* kStoreUserAgent = "Orrelin-Desktop/0.25";
inline constexpr std::chrono::milliseconds kStorePause{1200};

// Settings "metadata_store_url" and "metadata_cdn_url": the https base addresses of the Steam
// store's web API and of its image CDN.
inline constexpr std::string_view kDefaultStoreUrl = "https://store.steampowered.com";
inline constexpr std::string_view kDefaultCdnUrl = "https://shared.akamai.steamstatic.com";
struct MetadataHosts {
  std::string store_url;
  std::string cdn_url;
};
// The stored addresses without a trailing "/"; one that is missing, unreadable or not https
// gives the default.
MetadataHosts load_metadata_hosts(Database& db);

// Whether a stored outcome is old enough to ask the store again (ages in seconds, strict).
bool store_request_due(const std::optional<MetadataStatusRow>& row, int64_t now, bool forced);

// What a pass needs from outside the program's logic; the host gives the real network, tests a
// fake agent, a pause that records instead of waiting, and their own threads.
struct MetadataNetwork {
  // One agent per pass; `cancel` is the program's closing flag.
  std::function<std::unique_ptr<HttpAgent>(const ClosingFlag& cancel)> make_agent;
  // Waits `duration`, or less once `closing` is set.
  std::function<void(std::chrono::milliseconds duration, const ClosingFlag& closing)> pause;
  // Starts the pass thread (detached); false when it cannot be created.
  std::function<bool(std::string name, std::function<void()> body)> spawn;

  // libcurl with the store agent's time-outs and User-Agent; the certificate authorities of
  // ORRELIN_CA_BUNDLE when it names a file, else the system's. A real pause and thread.
  static MetadataNetwork real();
};

// Managed state of a program that may go online; without it no pass starts.
struct MetadataService {
  MetadataNetwork network;
};

// Where a pass reports that the library's covers and store data changed (the pages'
// "library-changed"). Registered as managed state by the host; none: nowhere.
class MetadataEvents {
 public:
  virtual ~MetadataEvents() = default;
  virtual void library_changed() = 0;
};

// Starts a pass unless one runs: reports a library change, then the pass runs on its thread and
// reports one again when it ends. Forced passes ask again sooner; neither queues.
void start_metadata_refresh(AppHandle& app, const std::shared_ptr<AppState>& state, bool forced);

// One pass on the calling thread.
void sync_game_metadata(AppState& state, AppHandle& app, const MetadataNetwork& network, bool forced);

// Waits up to `limit` for a running pass to end; true when none runs.
bool wait_for_metadata_pass(const AppState& state, std::chrono::milliseconds limit);
