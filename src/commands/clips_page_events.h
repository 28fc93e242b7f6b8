#pragma once
// The clip feature's reports as page events ("clips-state", "clips-changed", "clips-error").
#include "app/app_handle.h"
#include "clips/clips_state.h"

class ClipsPageEvents final : public ClipsEvents {
 public:
  explicit ClipsPageEvents(AppHandle& app) : app_(app) {}
  void state_changed(const ClipsState& state) override;
  void clips_changed() override;
  void error(const std::string& text) override;

 private:
  AppHandle& app_;
};
