#pragma once
// What the tracker reports to the application around it: each published status, the changes of
// the sessions, the applications' sessions and the library, and the tray icon's title (the
// tooltip). The application turns them into page events; tests record the calls.
#include <string>

#include "base/app_error.h"
#include "sessions/status.h"

class TrackerEvents : public TrayTitle {
 public:
  // Failures are the implementation's to swallow.
  virtual void status_published(const TrackingStatus& status) = 0;
  virtual void sessions_changed() = 0;
  virtual void apps_changed() = 0;
  virtual void library_changed() = 0;
};

// For callers without pages or tray (tests, headless runs).
class NullTrackerEvents final : public TrackerEvents {
 public:
  void status_published(const TrackingStatus&) override {}
  void sessions_changed() override {}
  void apps_changed() override {}
  void library_changed() override {}
  AppResult<void> set_tray_title(const std::string&) override { return message_error("Kein Tray-Symbol vorhanden"); }
};
