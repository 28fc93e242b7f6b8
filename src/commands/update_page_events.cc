#include "commands/update_page_events.h"

#include <exception>
#include <functional>

#include "commands/update_json.h"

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

std::expected<void, std::string> UpdatePageEvents::status_changed(const UpdateStatus& status) {
  return emit_json(app_, "update-status", [&] { return serialize_update_status(status); });
}

std::expected<void, std::string> UpdatePageEvents::progress(const UpdateProgress& progress) {
  return emit_json(app_, "update-progress", [&] { return serialize_update_progress(progress); });
}
