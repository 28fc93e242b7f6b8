#pragma once
// The PlayStation feature's reports as page events ("psn-status", "library-changed",
// "sessions-changed").
#include "app/app_handle.h"
#include "psn/psn_status.h"

class PsnPageEvents final : public PsnEvents {
 public:
  explicit PsnPageEvents(AppHandle& app) : app_(app) {}
  void status_changed(const PsnStatus& status) override;
  void library_changed() override;
  void sessions_changed() override;

 private:
  AppHandle& app_;
};
