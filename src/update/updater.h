#pragma once
// The self-update's shared record `Updater`: the update the last successful check found (kept
// for the installation), the status the pages see, and `busy`, which keeps a check and an
// installation from overlapping. Nothing of it is stored; a new start begins empty.
//
// Locks: `pending_mutex` and `status_mutex` are never held together, never across a network
// request, an event or the database. `busy` changes only by atomic exchange.
#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "app/app_handle.h"
#include "base/app_error.h"
#include "base/mutex.h"
#include "update/updater_config.h"

struct UpdateInfo {
  std::string version;
  std::optional<std::string> notes;  // absent when missing or only white space
  std::optional<std::string> date;   // the manifest's "pub_date", unparsed
  bool operator==(const UpdateInfo&) const = default;
};

// The offered update with what its installation needs.
struct PendingUpdate {
  UpdateInfo info;
  std::string url;
  std::string signature;
};

struct UpdateStatusFields {
  std::optional<std::int64_t> last_checked_at;  // Unix seconds
  std::optional<UpdateInfo> available;
  std::optional<std::string> last_error;  // user text
  bool checking = false;
  bool installing = false;
};

// A snapshot for the pages: the fields above plus the running version, the automatic-check
// setting and whether this build has updates set up at all.
struct UpdateStatus {
  std::string current_version;
  UpdateStatusFields fields;
  bool auto_check = true;
  bool configured = true;
};

struct UpdateProgress {
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
  bool done = false;
};

struct Updater {
  explicit Updater(UpdaterConfig c) : config(std::move(c)) {}
  const UpdaterConfig config;

  Mutex pending_mutex;
  std::optional<PendingUpdate> pending GUARDED_BY(pending_mutex);
  Mutex status_mutex;
  UpdateStatusFields status GUARDED_BY(status_mutex);
  std::atomic<bool> busy{false};
};

// True unless the settings key "update_auto_check" holds exactly "0"; also true before the
// shared application state exists and when the read fails.
bool update_auto_check_enabled(AppHandle& app);

// Copies the fields under the status lock, then reads the setting (after releasing it).
UpdateStatus snapshot_update_status(AppHandle& app, Updater& updater);

// Where the self-update reports its status and the download's progress (the pages' "update-status"
// and "update-progress"). Registered as managed state by the host; none: nowhere. The error is
// the sending's.
class UpdateEvents {
 public:
  virtual ~UpdateEvents() = default;
  virtual AppResult<void> status_changed(const UpdateStatus& status) = 0;
  virtual AppResult<void> progress(const UpdateProgress& progress) = 0;
};

// To the registered UpdateEvents.
AppResult<void> emit_update_status(AppHandle& app, const UpdateStatus& status);
AppResult<void> emit_update_progress(AppHandle& app, const UpdateProgress& progress);
