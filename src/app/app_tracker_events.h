#pragma once
// The tracker's events and tray title through the running application.
#include "app/app_handle.h"
#include "tracker/tracker_events.h"

class AppTrackerEvents final : public TrackerEvents {
 public:
  explicit AppTrackerEvents(AppHandle& app) : app_(app) {}
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  AppResult<void> set_tray_title(const std::string& text) override;

 private:
  AppHandle& app_;
};
