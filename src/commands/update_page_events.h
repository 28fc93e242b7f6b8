#pragma once
// The self-update's reports as page events ("update-status", "update-progress").
#include "app/app_handle.h"
#include "update/updater.h"

class UpdatePageEvents final : public UpdateEvents {
 public:
  explicit UpdatePageEvents(AppHandle& app) : app_(app) {}
  AppResult<void> status_changed(const UpdateStatus& status) override;
  AppResult<void> progress(const UpdateProgress& progress) override;

 private:
  AppHandle& app_;
};
