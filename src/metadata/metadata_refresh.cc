/*
 * Runs the metadata pass. sync_game_metadata walks the Steam games of the last scan, asks the
 * store about those that are due, records the outcome, fills images, then Epic images, and stamps
 * the sync time. start_metadata_refresh uses the running flag so only one pass runs, and spawns it
 * on a thread that clears the flag and reports a change when it ends.
 */
#include "metadata/metadata_refresh.h"

#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "base/named_thread.h"
#include "base/text_util.h"
#include "db/meta.h"
#include "db/meta_keys.h"
#include "metadata/epic_images.h"
#include "metadata/steam_images.h"
#include "metadata/store_details.h"

namespace fs = std::filesystem;

namespace {

// Ages in seconds: 30 days for an ok answer, 7 days for not found (1 hour when forced), and 6
// hours for an error.
constexpr int64_t kOkMaxAge = 2'592'000;
constexpr int64_t kNotFoundMaxAge = 604'800;
constexpr int64_t kNotFoundForcedMinAge = 3'600;
constexpr int64_t kErrorMaxAge = 21'600;
constexpr int64_t kNoticeGapMs = 5000;

std::string stored_https_base(Database& db, const char* key, std::string_view fallback) {
  auto read = meta_get(db, key);
  if (!read || !*read) return std::string(fallback);
  std::string_view value = trim_unicode_space(**read);
  while (value.ends_with('/')) value.remove_suffix(1);
  if (value.size() <= 8 || !ascii_iequals(value.substr(0, 8), "https://")) return std::string(fallback);
  return std::string(value);
}

void report_library_changed(AppHandle& app) {
  if (auto events = app.states().get<MetadataEvents>()) events->library_changed();
}

// A library change for games that changed, at most once every 5 s: each event makes the open
// pages reload and redraw (a thousand-game library for ~0.5 s), so one per game would keep the
// window busy for the whole pass. The pass's closing event brings the last changes.
class ChangeNotices {
 public:
  ChangeNotices(AppHandle& app, const Clock& clock) : app_(app), clock_(clock) {}
  void changed() {
    const int64_t now = clock_.monotonic_ms();
    // The first change always emits; later ones emit only when 5 s have passed since the last
    // emitted one, and suppressed ones are not replayed.
    if (emitted_ && now - last_ < kNoticeGapMs) return;
    emitted_ = true;
    last_ = now;
    report_library_changed(app_);
  }

 private:
  AppHandle& app_;
  const Clock& clock_;
  bool emitted_ = false;
  int64_t last_ = 0;
};

void pause_unless_closing(std::chrono::milliseconds duration, const ClosingFlag& closing) {
  // Shutdown wakes the wait at once.
  (void)closing.wait_for(duration);
}

}  // namespace

MetadataHosts load_metadata_hosts(Database& db) {
  return {stored_https_base(db, meta_key::kMetadataStoreUrl, kDefaultStoreUrl),
          stored_https_base(db, meta_key::kMetadataCdnUrl, kDefaultCdnUrl)};
}

bool store_request_due(const std::optional<MetadataStatusRow>& row, int64_t now, bool forced) {
  // Example with forced set: a not_found row 2 h old is due (over 1 h) while one 30 min old is
  // not; an ok or error row is due at any age.
  if (!row) return true;
  const int64_t age = now - row->fetched_at;
  if (row->status == "ok") return age > kOkMaxAge || forced;
  if (row->status == "not_found") return age > kNotFoundMaxAge || (forced && age > kNotFoundForcedMinAge);
  return age > kErrorMaxAge || forced;
}

MetadataNetwork MetadataNetwork::real() {
  std::optional<fs::path> ca_bundle;
  // An empty ORRELIN_CA_BUNDLE counts as unset.
  if (const char* path = std::getenv("ORRELIN_CA_BUNDLE"); path && *path) ca_bundle = fs::path(path);
  MetadataNetwork network;
  network.make_agent = [ca_bundle](const ClosingFlag& cancel) {
    HttpAgentOptions options;
    options.connect_timeout = std::chrono::seconds(8);
    options.total_timeout = std::chrono::seconds(20);
    options.user_agent = kStoreUserAgent;
    options.ca_bundle = ca_bundle;
    options.cancel = &cancel;
    return make_curl_agent(std::move(options));
  };
  network.pause = pause_unless_closing;
  network.spawn = [](std::string name, std::function<void()> body) {
    return spawn_named_thread(std::move(name), std::move(body)).has_value();
  };
  return network;
}

void sync_game_metadata(AppState& state, AppHandle& app, const MetadataNetwork& network, bool forced) {
  std::vector<uint32_t> app_ids;
  std::optional<fs::path> steam_folder;
  // Copies the ids and Steam path out of the scan so its read access is not held during the
  // network work below.
  state.library.steam_scan.read([&](const SteamScan& scan) {
    app_ids.reserve(scan.games.size());
    for (const auto& game : scan.games) app_ids.push_back(game.app_id);
    steam_folder = scan.steam_path;
  });
  const bool online = state.online_metadata;
  MetadataHosts hosts;
  {
    MutexLock lock(state.db_mutex);
    hosts = load_metadata_hosts(state.db);
  }
  auto agent = network.make_agent(state.closing);
  ImageFill fill{state, *agent, hosts.cdn_url};
  ChangeNotices notices(app, *state.platform.clock);
  auto now = [&] { return state.platform.clock->now_unix(); };

  for (uint32_t app_id : app_ids) {
    if (state.closing) break;
    std::optional<MetadataStatusRow> row;
    {
      MutexLock lock(state.db_mutex);
      row = load_metadata_status(state.db, app_id);
    }
    bool changed = false;
    if (online && store_request_due(row, now(), forced)) {
      const StoreResult result = fetch_store_details(*agent, hosts.store_url, app_id);
      // A request cut short by closing learnt nothing about the game.
      if (state.closing && std::holds_alternative<StoreFailure>(result)) break;
      {
        MutexLock lock(state.db_mutex);
        if (const auto* details = std::get_if<StoreDetails>(&result)) {
          (void)store_metadata_details(state.db, app_id, *details, now());
          changed = true;
        } else if (std::holds_alternative<StoreNotFound>(result)) {
          (void)record_metadata_error(state.db, app_id, "not_found", "Keine Daten aus dem Store", now());
        } else {
          (void)record_metadata_error(state.db, app_id, "error", std::get<StoreFailure>(result).message, now());
        }
        // Reloaded after the write so image filling sees the new header and background addresses.
        row = load_metadata_status(state.db, app_id);
      }
      // The pause follows every store request, successful or not, spacing requests by kStorePause.
      network.pause(kStorePause, state.closing);
    }
    // Runs for every game, also offline and when no store request was due, with the current row.
    if (fill_steam_images(fill, app_id, steam_folder, row, forced, online)) changed = true;
    if (changed) notices.changed();
  }

  // Epic images are fetched only online, after all Steam games; the sync time below is written
  // even when closing ended the loop early.
  if (online && fill_epic_images(fill, forced)) notices.changed();

  MutexLock lock(state.db_mutex);
  (void)meta_set(state.db, meta_key::kMetadataSyncedAt, std::to_string(now()));
}

void start_metadata_refresh(AppHandle& app, const std::shared_ptr<AppState>& state, bool forced) {
  auto service = app.states().get<MetadataService>();
  if (!service || !state) return;
  // exchange sets the flag and returns its old value, so a second caller sees true and returns
  // without queueing.
  if (state->metadata_refresh_running.exchange(true)) return;
  report_library_changed(app);
  AppHandle* handle = &app;
  const bool started = service->network.spawn(kMetadataThreadName, [handle, state, service, forced] {
    // Cleared however the pass ends, so a failed pass never blocks the next one.
    struct EndOfPass {
      AppHandle* app;
      AppState* state;
      ~EndOfPass() {
        state->metadata_refresh_running = false;
        report_library_changed(*app);
      }
    } end{handle, state.get()};
    // The guard is built before the pass, so its destructor clears the flag and reports the change
    // even if sync_game_metadata throws.
    sync_game_metadata(*state, *handle, service->network, forced);
  });
  // If no thread started, nothing else would clear the flag, so it is cleared here; the change
  // reported above stands.
  if (!started) state->metadata_refresh_running = false;
}

bool wait_for_metadata_pass(const AppState& state, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // Polls every 10 ms; a zero limit returns false at once while a pass runs.
  while (state.metadata_refresh_running) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}
