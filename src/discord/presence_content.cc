/*
 * Builds the Discord activity text from the running games, the foreground app and the stored
 * options. A running game takes priority and shows its platform, today's and total play time, and
 * its image. Failing that, a tracked app is described by its kind, and otherwise a general program
 * line is shown. All displayed texts pass through clamp_presence_text, and play-time figures
 * appear only when statistics are enabled and reach kPresenceFigureMinSeconds.
 */
#include "discord/presence_content.h"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "base/text_util.h"

namespace {

constexpr std::string_view kBraillePatternBlank = "\xE2\xA0\x80";  // U+2800
constexpr std::string_view kDot = " \xC2\xB7 ";                    // " · "

// Stored names are the ".exe" form of the process name, so the Linux binaries ("code",
// "chrome", "obs", "firefox-esr") arrive as "code.exe" and so on; the Linux-only names sit
// beside their Windows counterparts.
constexpr std::array kProgrammingExes = {"code.exe",      "devenv.exe", "idea64.exe", "cursor.exe",  "rider64.exe",
                                         "pycharm64.exe", "codium.exe", "idea.exe",   "pycharm.exe", "rider.exe"};
constexpr std::array kBrowserExes = {"chrome.exe", "msedge.exe",   "firefox.exe",     "opera.exe",
                                     "brave.exe",  "chromium.exe", "firefox-esr.exe", "firefox-bin.exe"};
constexpr std::array kStreamingExes = {"obs64.exe", "obs.exe"};

template <size_t N>
bool listed(const std::array<const char*, N>& names, std::string_view exe) {
  for (const char* n : names)
    if (exe == n) return true;
  return false;
}

// An absent figure counts as too small, so missing data and short play times are both left out.
bool counts(const std::optional<int64_t>& seconds) { return seconds && *seconds >= kPresenceFigureMinSeconds; }

std::vector<PresenceButton> presence_buttons(const DiscordPresenceConfig& config) {
  std::vector<PresenceButton> buttons;
  // The website button comes first, then the invite; each appears only when its URL is configured.
  if (config.website_url) buttons.push_back({"Quellarc", *config.website_url});
  if (config.invite_url) buttons.push_back({"Discord", *config.invite_url});
  if (buttons.size() > 2) buttons.resize(2);
  return buttons;
}

std::string platform_label(const ActiveGame& game) {
  std::string label;
  if (game.platform == "steam")
    label = "Steam";
  else if (game.platform == "epic")
    label = "Epic Games";
  else
    label = game.device ? *game.device : "PlayStation";
  if (game.estimated) label = fmt::format("{}{}geschätzt", label, kDot);
  return label;
}

std::string app_details(const PresenceAppUsage& app) {
  // The order of the checks decides the text: known executables win over the media mode, and
  // anything unknown reads "Nutzt".
  if (listed(kProgrammingExes, app.exe_name)) return fmt::format("Programmiert in {}", app.name);
  if (listed(kBrowserExes, app.exe_name)) return fmt::format("Surft mit {}", app.name);
  if (listed(kStreamingExes, app.exe_name)) return "Streamt oder nimmt auf mit OBS";
  if (app.exe_name == "discord.exe") return "Chattet auf Discord";
  if (app.mode == "media") return fmt::format("Hört {}", app.name);
  return fmt::format("Nutzt {}", app.name);
}

}  // namespace

std::string presence_time_text(int64_t seconds) {
  // Minutes are rounded down to 5-minute steps within the hour: 3599 s gives "55 Min.", 4000 s
  // gives "1 Std. 5 Min." and 3725 s gives "1 Std.".
  const int64_t minutes = ((seconds / 300) * 5) % 60;
  const int64_t hours = seconds / 3600;
  if (seconds <= 3599) return fmt::format("{} Min.", minutes);
  if (minutes > 0) return fmt::format("{} Std. {} Min.", hours, minutes);
  return fmt::format("{} Std.", hours);
}

std::string clamp_presence_text(std::string_view text) {
  // Trims surrounding Unicode space and cuts to kPresenceTextMaxChars characters, not bytes, so no
  // multi-byte character is split.
  std::string out(utf8_prefix(trim_unicode_space(text), kPresenceTextMaxChars));
  size_t chars = 0;
  for (size_t i = 0; i < out.size(); i += utf8_char_len(out, i)) ++chars;
  // Pads to at least two characters with the blank pattern: "" becomes two blanks and "A" becomes
  // "A" plus one.
  for (; chars < 2; ++chars) out += kBraillePatternBlank;
  return out;
}

DiscordActivity build_presence_activity(const std::vector<ActiveGame>& games, const PresenceContext& context,
                                        const DiscordPresenceConfig& config) {
  DiscordActivity activity;
  activity.buttons = presence_buttons(config);

  if (!games.empty()) {
    // Only the first game is shown when several run.
    const ActiveGame& game = games.front();
    const std::string label = platform_label(game);
    std::string state = label;
    if (config.stats && counts(context.today_seconds))
      state = fmt::format("{}{}heute {}", label, kDot, presence_time_text(*context.today_seconds));
    std::string large_text = game.name;
    if (config.stats && counts(context.total_seconds))
      large_text = fmt::format("{}{}{} gespielt", game.name, kDot, presence_time_text(*context.total_seconds));
    activity.details = clamp_presence_text(game.name);
    activity.state = clamp_presence_text(state);
    activity.large_image = context.image_url;
    // The hover text is set only when an image URL exists, matching discord_activity_json, which
    // drops text without an image.
    if (activity.large_image) activity.large_text = clamp_presence_text(large_text);
    activity.start = game.started_at;
    return activity;
  }

  if (config.apps && context.app) {
    const PresenceAppUsage& app = *context.app;
    activity.details = clamp_presence_text(app_details(app));
    // App figures use the app's own today_seconds, checked against the same minimum as games.
    activity.state = config.stats && app.today_seconds >= kPresenceFigureMinSeconds
                         ? fmt::format("Heute {}", presence_time_text(app.today_seconds))
                         : "Getrackt mit Quellarc";
    activity.start = app.started_at;
    return activity;
  }

  activity.details = "Nutzt Quellarc";
  // This fallback keeps the buttons but sets no image and no start time.
  activity.state = config.stats && counts(context.today_seconds)
                       ? fmt::format("Heute {} gespielt", presence_time_text(*context.today_seconds))
                       : "Gamingaktivität im Überblick";
  return activity;
}
