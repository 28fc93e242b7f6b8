#include "commands/crosshair_json.h"

#include "commands/command_reply.h"

namespace {

void serialize_hotkey_entry(nlohmann::ordered_json& object, const HotkeyInfo& info) {
  nlohmann::ordered_json h;
  h["mods"] = info.mods;
  h["vk"] = info.vk;
  h["label"] = info.label;
  h["isDefault"] = info.is_default;
  object["hotkey"] = std::move(h);
}

}  // namespace

nlohmann::ordered_json crosshair_state_json(const CrosshairState& s) {
  nlohmann::ordered_json j;
  j["enabled"] = s.enabled;
  j["visible"] = s.visible;
  j["config"] = crosshair_config_json(s.config);
  serialize_hotkey_entry(j, s.hotkey);
  j["hotkeyError"] = opt_json(s.hotkey_error);
  j["monitor"] = opt_json(s.monitor);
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
