/*
 * Judges global shortcuts given as a modifier mask and a virtual-key code, names them with German
 * key labels, and stores them as "mods:vk". parse_hotkey_setting runs validate_hotkey, so a stored
 * setting that the rules now refuse reads as nothing.
 */
#include "hotkey/hotkey_rules.h"

#include <fmt/format.h>

#include <initializer_list>

#include "base/text_util.h"

namespace {

bool in(uint32_t vk, std::initializer_list<uint32_t> keys) {
  for (uint32_t k : keys)
    if (k == vk) return true;
  return false;
}

bool between(uint32_t vk, uint32_t lo, uint32_t hi) { return vk >= lo && vk <= hi; }

// Codes that key_name prints in hex because it has no label for them.
bool is_punctuation(uint32_t vk) { return between(vk, 186, 192) || between(vk, 219, 223) || vk == 226; }

// Letters, digits, arrows, space and punctuation: usable only together with Ctrl or Alt.
bool is_typing_key(uint32_t vk) {
  return vk == 32 || between(vk, 37, 40) || between(vk, 48, 57) || between(vk, 65, 90) || is_punctuation(vk);
}

// Keys that work without any modifier.
bool is_free_key(uint32_t vk) {
  return between(vk, 112, 135) || in(vk, {19, 33, 34, 35, 36, 45, 46, 145}) || between(vk, 96, 111);
}

}  // namespace

AppResult<void> validate_hotkey(uint32_t mods, uint32_t vk) {
  // Any mask value above 7 is refused.
  if (mods > 7) return message_error("Unbekannte Zusatztaste.");
  if (between(vk, 1, 6) || in(vk, {16, 17, 18, 20, 91, 92, 93, 144}) || between(vk, 160, 165))
    return message_error("Diese Taste kann nicht allein als Kurzbefehl dienen.");
  if (in(vk, {8, 9, 13})) return message_error("Eingabe, Tab und Rücktaste sind für das System und Spiele reserviert.");
  if (vk == 27) return message_error("Escape ist reserviert. Damit schließt du die Schnellsteuerung.");
  if (vk == 44) return message_error("Die Drucktaste ist für Screenshots reserviert.");
  // The reserved checks come before the free-key check, so F12 is refused although it lies in the
  // F-key range.
  if (vk == 123) return message_error("F12 ist reserviert. Bitte wähle eine andere Taste.");
  // Only Alt alone is refused with F4; adding another modifier makes it pass as a free key.
  if (vk == 115 && mods == kModAlt) return message_error("Alt + F4 schließt Fenster und ist reserviert.");
  // Free keys pass with any modifiers, also with none.
  if (is_free_key(vk)) return {};
  if (is_typing_key(vk)) {
    if ((mods & (kModAlt | kModCtrl)) == 0)
      return message_error("Buchstaben, Zahlen, Pfeile und Leertaste gehen nur zusammen mit Strg oder Alt.");
    // Only Ctrl alone is checked against this list; Ctrl + Shift + C or Alt + C pass. Example:
    // Ctrl with 67 is refused as "Strg + C".
    if (mods == kModCtrl && in(vk, {65, 67, 70, 78, 80, 81, 82, 83, 84, 86, 87, 88, 89, 90}))
      return message_error(fmt::format(
          "Strg + {} wird von vielen Programmen benutzt. Bitte wähle eine andere Kombination.", key_name(vk)));
    return {};
  }
  return message_error("Diese Taste wird nicht unterstützt.");
}

std::string key_name(uint32_t vk) {
  // Codes 112 to 135 become F1 to F24.
  if (between(vk, 112, 135)) return fmt::format("F{}", vk - 111);
  // Digit and letter codes equal their ASCII characters, so 75 gives "K".
  if (between(vk, 48, 57) || between(vk, 65, 90)) return std::string(1, static_cast<char>(vk));
  if (between(vk, 96, 105)) return fmt::format("Num {}", vk - 96);
  switch (vk) {
    case 106:
      return "Num *";
    case 107:
      return "Num +";
    case 109:
      return "Num -";
    case 110:
      return "Num ,";
    case 111:
      return "Num /";
    case 19:
      return "Pause";
    case 32:
      return "Leertaste";
    case 33:
      return "Bild ↑";
    case 34:
      return "Bild ↓";
    case 35:
      return "Ende";
    case 36:
      return "Pos1";
    case 37:
      return "←";
    case 38:
      return "↑";
    case 39:
      return "→";
    case 40:
      return "↓";
    case 45:
      return "Einfg";
    case 46:
      return "Entf";
    case 145:
      return "Rollen";
    default:
      break;
  }
  // Example: 186 becomes "Taste 0xBA"; any other unlabelled code is written in decimal.
  if (is_punctuation(vk)) return fmt::format("Taste 0x{:02X}", vk);
  return fmt::format("Taste {}", vk);
}

std::string hotkey_label(uint32_t mods, uint32_t vk) {
  std::string label;
  // Joins the parts with " + " in the order Ctrl, Alt, Shift and then the key, so Ctrl, Shift and
  // 75 give "Strg + Umschalt + K".
  auto add = [&label](std::string_view part) {
    if (!label.empty()) label += " + ";
    label += part;
  };
  if (mods & kModCtrl) add("Strg");
  if (mods & kModAlt) add("Alt");
  if (mods & kModShift) add("Umschalt");
  add(key_name(vk));
  return label;
}

std::string format_hotkey_setting(Hotkey key) { return fmt::format("{}:{}", key.mods, key.vk); }

std::optional<Hotkey> parse_hotkey_setting(std::string_view text) {
  // Splits at the first colon; spaces around each number are trimmed, so " 0 : 112 " reads as no
  // modifiers and F1.
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto mods = parse_decimal_u32(trim_unicode_space(text.substr(0, colon)));
  auto vk = parse_decimal_u32(trim_unicode_space(text.substr(colon + 1)));
  if (!mods || !vk || !validate_hotkey(*mods, *vk)) return std::nullopt;
  return Hotkey{*mods, *vk};
}
