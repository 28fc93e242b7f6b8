/*
 * Sends the updater's status and progress reports to the pages as events. The JSON is built inside
 * the try, so an exception from building or from emitting becomes an io_error.
 */
#include "commands/update_page_events.h"

#include <exception>
#include <functional>

#include "commands/update_json.h"

namespace {

// build runs inside the try, not before the call.
AppResult<void> emit_json(AppHandle& app, const char* event, const std::function<nlohmann::ordered_json()>& build) {
  try {
    app.emit(event, build());
    return {};
  } catch (const std::exception& e) {
    return io_error(e.what());
  }
}

}  // namespace

AppResult<void> UpdatePageEvents::status_changed(const UpdateStatus& status) {
  return emit_json(app_, "update-status", [&] { return serialize_update_status(status); });
}

AppResult<void> UpdatePageEvents::progress(const UpdateProgress& progress) {
  return emit_json(app_, "update-progress", [&] { return serialize_update_progress(progress); });
}
