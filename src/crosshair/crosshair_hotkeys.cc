#include "crosshair/crosshair_hotkeys.h"

#include <fmt/format.h>

namespace {
constexpr const char* kServiceNotRunning = "Der Dienst für Hotkeys läuft nicht.";
}  // namespace

// This build has no hotkey service: requests fail with the service's own text.
std::string crosshair_hotkey_label(std::uint32_t mods, std::uint32_t vk) {
  std::string label;
  auto add = [&label](std::string_view part) {
    if (!label.empty()) label += " + ";
    label += part;
  };
  if (mods & 2) add("Strg");
  if (mods & 1) add("Alt");
  if (mods & 4) add("Umschalt");
  if (vk >= 112 && vk <= 135) {
    add(fmt::format("F{}", vk - 111));
  } else if ((vk >= 48 && vk <= 57) || (vk >= 65 && vk <= 90)) {
    add(std::string(1, static_cast<char>(vk)));
  } else {
    add(fmt::format("Taste {}", vk));
  }
  return label;
}

void ensure_hotkeys(AppHandle&) {}

AppResult<void> request_crosshair_hotkey(AppHandle&, std::optional<HotkeyPair>) {
  return message_error(kServiceNotRunning);
}

void send_escape_hotkey(AppHandle&, bool) {}

namespace {
std::optional<std::uint32_t> parse_u32(std::string_view t) {
  const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f'; };
  while (!t.empty() && blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && blank(t.back())) t.remove_suffix(1);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char ch : t) {
    if (ch < '0' || ch > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(ch - '0');
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}
}  // namespace

std::optional<HotkeyPair> parse_hotkey_setting(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto mods = parse_u32(text.substr(0, colon));
  auto vk = parse_u32(text.substr(colon + 1));
  if (!mods || !vk || *mods > 7) return std::nullopt;
  return HotkeyPair{*mods, *vk};
}
