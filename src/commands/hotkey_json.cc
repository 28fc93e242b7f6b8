/*
 * Builds the hotkey JSON record from the key's modifiers, virtual key, label and default flag.
 */
#include "commands/hotkey_json.h"

nlohmann::ordered_json hotkey_info_json(Hotkey key, bool is_default) {
  nlohmann::ordered_json j;
  j["mods"] = key.mods;
  j["vk"] = key.vk;
  j["label"] = hotkey_label(key);
  j["isDefault"] = is_default;
  return j;
}
