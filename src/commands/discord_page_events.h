#pragma once
// The Discord presence's status as the page event "discord-status".
#include "app/app_handle.h"
#include "discord/presence_state.h"

class DiscordPageEvents final : public DiscordEvents {
 public:
  explicit DiscordPageEvents(AppHandle& app) : app_(app) {}
  void status_changed(const DiscordStatus& status) override;

 private:
  AppHandle& app_;
};
