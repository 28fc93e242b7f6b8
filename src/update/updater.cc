#include "update/updater.h"

#include <exception>

#include "app/app_state.h"
#include "commands/update_json.h"
#include "db/meta.h"
#include "db/meta_keys.h"

bool update_auto_check_enabled(AppHandle& app) {
  auto state = app.states().get<AppState>();
  if (!state) return true;
  auto read = with_read_db(*state, [](Database& db) { return meta_get(db, meta_key::kUpdateAutoCheck); });
  return meta_decode_bool(read, true);
}

UpdateStatus snapshot_update_status(AppHandle& app, Updater& updater) {
  UpdateStatus out;
  {
    MutexLock lock(updater.status_mutex);
    out.fields = updater.status;
  }
  out.current_version = updater.config.current_version;
  out.configured = updater.config.configured();
  out.auto_check = update_auto_check_enabled(app);
  return out;
}

namespace {

std::expected<void, std::string> emit_json(AppHandle& app, const char* event,
                                           const std::function<nlohmann::ordered_json()>& build) {
  try {
    app.emit(event, build());
    return {};
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace

std::expected<void, std::string> emit_update_status(AppHandle& app, const UpdateStatus& status) {
  return emit_json(app, "update-status", [&] { return serialize_update_status(status); });
}

std::expected<void, std::string> emit_update_progress(AppHandle& app, const UpdateProgress& progress) {
  return emit_json(app, "update-progress", [&] { return serialize_update_progress(progress); });
}
