#pragma once
// Which key combinations may serve as a global shortcut, their German names, and the text form a
// shortcut is stored in. Keys are Windows virtual-key codes: the pages send them (KeyboardEvent's
// keyCode) and the settings keep them; the X11 grabber maps them to keysyms itself.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_error.h"

inline constexpr uint32_t kModAlt = 1;
inline constexpr uint32_t kModCtrl = 2;
inline constexpr uint32_t kModShift = 4;

struct Hotkey {
  uint32_t mods = 0;
  uint32_t vk = 0;
  bool operator==(const Hotkey&) const = default;
};

// Success, or the German reason why the pair cannot be a shortcut.
AppResult<void> validate_hotkey(uint32_t mods, uint32_t vk);
// "F8", "A", "Num 3", "Bild ↑", "Taste 0xBA", "Taste 108", …
std::string key_name(uint32_t vk);
// "Strg + Alt + Umschalt + <key>", only the modifiers present; unknown bits are not shown.
std::string hotkey_label(uint32_t mods, uint32_t vk);
inline std::string hotkey_label(Hotkey key) { return hotkey_label(key.mods, key.vk); }

// The stored form "mods:vk" (1:119 is Alt+F8).
std::string format_hotkey_setting(Hotkey key);
// Reads the stored form: split at the first ':', both sides trimmed and read as unsigned
// decimals; the pair counts only when validate_hotkey accepts it. Nothing otherwise, and the
// caller's default applies.
std::optional<Hotkey> parse_hotkey_setting(std::string_view text);
