/*
 * Checks the hotkey rules: validate_hotkey's refusals, key_name and hotkey_label for display, and
 * the "mods:vk" text a setting is stored as. As the labels show, modifier bit 1 is Alt, 2 is Ctrl
 * (Strg) and 4 is Shift (Umschalt). Validation refuses unknown modifier bits first, then keys that
 * cannot stand alone, then reserved keys, then letter-like keys lacking Ctrl or Alt, then a few
 * common Ctrl shortcuts.
 */
#include "hotkey/hotkey_rules.h"

#include <gtest/gtest.h>

namespace {

struct RuleCase {
  uint32_t mods, vk;
  const char* refusal;  // nullptr: accepted
};

TEST(HotkeyRules, ValidateAppliesTheRulesInOrder) {
  const char* letters = "Buchstaben, Zahlen, Pfeile und Leertaste gehen nur zusammen mit Strg oder Alt.";
  const char* alone = "Diese Taste kann nicht allein als Kurzbefehl dienen.";
  const char* escape = "Escape ist reserviert. Damit schließt du die Schnellsteuerung.";
  const char* unsupported = "Diese Taste wird nicht unterstützt.";
  const RuleCase cases[] = {
      {8, 119, "Unbekannte Zusatztaste."},
      {8, 27, "Unbekannte Zusatztaste."},
      {1, 16, alone},
      {0, 20, alone},
      {2, 91, alone},
      {0, 144, alone},
      {0, 165, alone},
      {0, 1, alone},
      {1, 9, "Eingabe, Tab und Rücktaste sind für das System und Spiele reserviert."},
      {0, 27, escape},
      {1, 27, escape},
      {2, 44, "Die Drucktaste ist für Screenshots reserviert."},
      {0, 123, "F12 ist reserviert. Bitte wähle eine andere Taste."},
      {1, 115, "Alt + F4 schließt Fenster und ist reserviert."},
      {0, 115, nullptr},
      {4, 115, nullptr},
      {5, 115, nullptr},
      {0, 113, nullptr},
      {1, 119, nullptr},
      {0, 135, nullptr},
      {0, 19, nullptr},
      {0, 145, nullptr},
      {0, 96, nullptr},
      {0, 108, nullptr},
      {0, 33, nullptr},
      {0, 46, nullptr},
      {4, 65, letters},
      {0, 32, letters},
      {0, 37, letters},
      {4, 186, letters},
      {0, 48, letters},
      {2, 65, "Strg + A wird von vielen Programmen benutzt. Bitte wähle eine andere Kombination."},
      {2, 90, "Strg + Z wird von vielen Programmen benutzt. Bitte wähle eine andere Kombination."},
      {2, 66, nullptr},
      {6, 67, nullptr},
      {1, 67, nullptr},
      {3, 83, nullptr},
      {2, 226, nullptr},
      {0, 0, unsupported},
      {1, 256, unsupported},
      {1, 0xFFFFFFFF, unsupported},
      {1, 41, unsupported},
  };
  for (const auto& c : cases) {
    auto r = validate_hotkey(c.mods, c.vk);
    if (c.refusal) {
      ASSERT_FALSE(r) << c.mods << ":" << c.vk;
      EXPECT_EQ(r.error().display(), c.refusal) << c.mods << ":" << c.vk;
    } else {
      EXPECT_TRUE(r) << c.mods << ":" << c.vk << " " << (r ? "" : r.error().display());
    }
  }
}

TEST(HotkeyRules, KeyNamesAndLabels) {
  const std::pair<uint32_t, const char*> names[] = {
      {112, "F1"},         {135, "F24"},        {48, "0"},          {90, "Z"},        {96, "Num 0"},  {105, "Num 9"},
      {106, "Num *"},      {107, "Num +"},      {109, "Num -"},     {110, "Num ,"},   {111, "Num /"}, {19, "Pause"},
      {32, "Leertaste"},   {33, "Bild ↑"},      {34, "Bild ↓"},     {35, "Ende"},     {36, "Pos1"},   {37, "←"},
      {38, "↑"},           {39, "→"},           {40, "↓"},          {45, "Einfg"},    {46, "Entf"},   {145, "Rollen"},
      {186, "Taste 0xBA"}, {226, "Taste 0xE2"}, {108, "Taste 108"}, {27, "Taste 27"},
  };
  for (const auto& [vk, name] : names) EXPECT_EQ(key_name(vk), name) << vk;

  EXPECT_EQ(hotkey_label(1, 119), "Alt + F8");
  EXPECT_EQ(hotkey_label(6, 83), "Strg + Umschalt + S");
  EXPECT_EQ(hotkey_label(0, 113), "F2");
  EXPECT_EQ(hotkey_label(3, 186), "Strg + Alt + Taste 0xBA");
  // Bit 8 is left out of the label, while all three known bits show in the order Strg, Alt,
  // Umschalt.
  EXPECT_EQ(hotkey_label(7 | 8, 113), "Strg + Alt + Umschalt + F2");
}

TEST(HotkeyRules, StoredFormReadsBackOnlyValidPairs) {
  EXPECT_EQ(format_hotkey_setting({1, 119}), "1:119");
  const std::pair<const char*, std::optional<Hotkey>> cases[] = {
      {"1:119", Hotkey{1, 119}},   {"0:113", Hotkey{0, 113}}, {" 1 : 119 ", Hotkey{1, 119}},
      {"+1:+119", Hotkey{1, 119}}, {"1:27", std::nullopt},    {"1119", std::nullopt},
      {"", std::nullopt},          {"a:119", std::nullopt},   {"1:", std::nullopt},
      {"-1:119", std::nullopt},    {"1:119:5", std::nullopt}, {"4294967296:119", std::nullopt},
      {"0:65", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_hotkey_setting(text), want) << text;
}

}  // namespace
