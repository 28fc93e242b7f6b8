#pragma once
// The start-up status as the page event "startup-progress".
#include "app/app_handle.h"
#include "startup/status.h"

class StartupPageEvents final : public StartupEvents {
 public:
  explicit StartupPageEvents(AppHandle& app) : app_(app) {}
  void progress(const StartupStatus& status) override;

 private:
  AppHandle& app_;
};
