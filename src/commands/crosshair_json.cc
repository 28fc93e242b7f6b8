/*
 * Builds the crosshair status record member by member, in the key order the header documents.
 */
#include "commands/crosshair_json.h"

#include "commands/command_reply.h"
#include "commands/hotkey_json.h"

nlohmann::ordered_json crosshair_state_json(const CrosshairState& s) {
  nlohmann::ordered_json j;
  j["enabled"] = s.enabled;
  j["visible"] = s.visible;
  j["config"] = crosshair_config_json(s.config);
  // isDefault is worked out here by comparing the hotkey with kDefaultCrosshairHotkey; the state
  // itself does not hold it.
  j["hotkey"] = hotkey_info_json(s.hotkey, s.hotkey == kDefaultCrosshairHotkey);
  j["hotkeyError"] = opt_json(s.hotkey_error);
  j["monitor"] = opt_json(s.monitor);
  // monitors starts as an empty array, so a state with no monitors still yields [] rather than
  // null.
  j["monitors"] = nlohmann::ordered_json::array();
  for (const auto& m : s.monitors) {
    nlohmann::ordered_json entry;
    entry["id"] = m.id;
    entry["label"] = m.label;
    entry["primary"] = m.primary;
    j["monitors"].push_back(std::move(entry));
  }
  j["popupOpen"] = s.popup_open;
  return j;
}
