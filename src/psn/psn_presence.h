#pragma once
// The presence poll: what the account plays right now becomes an estimated session of the
// platform "psn" through the session recorder (opened at the first sighting, ended after two
// polls without it), and the presence shown on the accounts page.
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_handle.h"
#include "app/app_state.h"
#include "psn/psn_client.h"

struct PsnPresenceGame {
  std::string np_title_id;
  std::string title_name;
  std::optional<std::string> device;
  std::optional<std::string> icon_url;
};

struct PsnPresenceReading {
  std::optional<std::string> console_device;
  bool online = false;
  std::optional<PsnPresenceGame> game;
};

PsnPresenceReading read_psn_presence(const nlohmann::json& reply);
std::expected<PsnPresenceReading, PsnError> fetch_psn_presence(const PsnClient& client, const std::string& token);

// One poll at `now`; failures take the failure path (back-off, status, event).
void poll_psn_presence(AppState& state, PsnClient& client, AppHandle& app, int64_t now);
