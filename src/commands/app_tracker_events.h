#pragma once
// The tracker's reports as page events ("tracking-status", "sessions-changed", "apps-changed",
// "library-changed") and the tray icon's title, through the running application.
#include "app/app_handle.h"
#include "tracker/tracker_events.h"

class AppTrackerEvents final : public TrackerEvents {
 public:
  explicit AppTrackerEvents(AppHandle& app) : app_(app) {}
  void status_published(const TrackingStatus& status) override;
  void sessions_changed() override;
  void apps_changed() override;
  void library_changed() override;
  AppResult<void> set_tray_title(const std::string& text) override;

 private:
  void emit(std::string_view event, const nlohmann::ordered_json& payload);
  AppHandle& app_;
};
