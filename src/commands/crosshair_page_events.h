#pragma once
// The crosshair's reports as page events ("crosshair-state", and "navigate" to the main window).
#include "app/app_handle.h"
#include "crosshair/crosshair_state.h"

class CrosshairPageEvents final : public CrosshairEvents {
 public:
  explicit CrosshairPageEvents(AppHandle& app) : app_(app) {}
  void state_changed(const CrosshairState& state) override;
  void navigate_to_studio() override;

 private:
  AppHandle& app_;
};
