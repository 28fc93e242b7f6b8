// What the profile shows: time texts, the text limit, the three modes and the buttons.
#include <gtest/gtest.h>

#include "discord/presence_content.h"

namespace {

const std::string kBlank = "\xE2\xA0\x80";  // U+2800

// Every test game starts at 1'700'000'000, which the game-mode cases expect as the activity's
// start.
ActiveGame game(std::string name, std::string platform, std::optional<std::string> device = std::nullopt,
                bool estimated = false) {
  ActiveGame g;
  g.name = std::move(name);
  g.platform = std::move(platform);
  g.device = std::move(device);
  g.estimated = estimated;
  g.started_at = 1'700'000'000;
  return g;
}

// Both URLs are set, so activities carry both buttons unless a test removes one.
DiscordPresenceConfig options(bool stats = true, bool apps = false) {
  DiscordPresenceConfig c;
  c.website_url = "https://quellarc.example";
  c.invite_url = "https://quellarc.example/discord";
  c.stats = stats;
  c.apps = apps;
  return c;
}

// Apps start at 1'700'000'100, a different value from games, so a test can tell which start the
// activity took; today is the app's own seconds for today.
PresenceAppUsage app(std::string exe, std::string mode = "focus", int64_t today = 0) {
  return {"Some App", std::move(exe), std::move(mode), 1'700'000'100, today};
}

TEST(PresenceTimeText, RoundsMinutesDownToFive) {
  // Minutes are floored to a multiple of five, and a zero minute part is left out. 3899 s is 64
  // min 59 s, so 1 Std.; 3900 s is 65 min, so 1 Std. 5 Min. Hours never roll over into days:
  // 90,000 s is 25 Std.
  const std::pair<int64_t, const char*> cases[] = {
      {300, "5 Min."},  {599, "5 Min."},         {3599, "55 Min."},        {3600, "1 Std."},
      {3899, "1 Std."}, {3900, "1 Std. 5 Min."}, {7199, "1 Std. 55 Min."}, {90'000, "25 Std."},
  };
  for (const auto& [s, text] : cases) EXPECT_EQ(presence_time_text(s), text) << s;
}

TEST(PresenceText, TrimsCutsAtScalarValuesAndPads) {
  // Text is trimmed of Unicode white space and cut to 128 code points, not bytes: 130 two-byte ü
  // become 256 bytes. Shorter text is padded with kBlank to two characters, so blank input gives
  // two blanks.
  const std::string long_name(130, 'x');
  std::string umlauts;
  for (int i = 0; i < 130; ++i) umlauts += "ü";
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"Portal", "Portal"},
      {"  \t Portal\xE3\x80\x80\n", "Portal"},  // U+3000 counts as white space too
      {long_name, std::string(128, 'x')},
      {umlauts, umlauts.substr(0, 256)},  // 128 characters, 256 bytes
      {"A", "A" + kBlank},
      {"", kBlank + kBlank},
      {"   ", kBlank + kBlank},
  };
  for (const auto& c : cases) EXPECT_EQ(clamp_presence_text(c.in), c.out) << c.in;
}

TEST(PresenceActivity, GameModeTable) {
  struct Case {
    const char* what;
    ActiveGame game;
    PresenceContext context;
    bool stats;
    std::string details, state;
    std::optional<std::string> large_image, large_text;
  };
  const std::string cover = "https://cdn.example/cover.jpg";
  // Contexts give today's seconds, then the total seconds, then the cover URL. The platform maps
  // to a display name, a device replaces it, and estimated adds geschätzt. A figure under 300 s is
  // left out. The total appears only in large_text, and only with a cover; stats off drops every
  // figure.
  const Case cases[] = {
      {"steam, estimated, today 3900",
       game("Portal", "steam", std::nullopt, true),
       {3900, std::nullopt, cover, {}},
       true,
       "Portal",
       "Steam · geschätzt · heute 1 Std. 5 Min.",
       cover,
       "Portal"},
      {"epic without figures",
       game("Fortnite", "epic"),
       {},
       true,
       "Fortnite",
       "Epic Games",
       std::nullopt,
       std::nullopt},
      {"third platform without device", game("Astro", "psn"), {}, true, "Astro", "PlayStation", {}, {}},
      {"third platform with device", game("Astro", "psn", "PS5"), {}, true, "Astro", "PS5", {}, {}},
      {"stats off: no figures, plain large text",
       game("Portal", "steam"),
       {7200, 36'000, cover, {}},
       false,
       "Portal",
       "Steam",
       cover,
       "Portal"},
      {"total 299 with cover",
       game("Portal", "steam"),
       {std::nullopt, 299, cover, {}},
       true,
       "Portal",
       "Steam",
       cover,
       "Portal"},
      {"total counts only with a cover",
       game("Portal", "steam"),
       {std::nullopt, 3600, std::nullopt, {}},
       true,
       "Portal",
       "Steam",
       std::nullopt,
       std::nullopt},
      {"total with cover",
       game("Portal", "steam"),
       {299, 3600, cover, {}},
       true,
       "Portal",
       "Steam",
       cover,
       "Portal · 1 Std. gespielt"},
      {"today 3600 exactly",
       game("Portal", "steam"),
       {3600, std::nullopt, std::nullopt, {}},
       true,
       "Portal",
       "Steam · heute 1 Std.",
       {},
       {}},
      {"one-character name", game("X", "steam"), {}, true, "X" + kBlank, "Steam", {}, {}},
      {"blank name", game("  ", "steam"), {}, true, kBlank + kBlank, "Steam", {}, {}},
      {"long name", game(std::string(200, 'n'), "steam"), {}, true, std::string(128, 'n'), "Steam", {}, {}},
  };
  for (const Case& c : cases) {
    // Each case builds from one game, with stats as given and apps off.
    const DiscordActivity a = build_presence_activity({c.game}, c.context, options(c.stats));
    EXPECT_EQ(a.details, c.details) << c.what;
    EXPECT_EQ(a.state, c.state) << c.what;
    EXPECT_EQ(a.large_image, c.large_image) << c.what;
    EXPECT_EQ(a.large_text, c.large_text) << c.what;
    EXPECT_EQ(a.start, 1'700'000'000) << c.what;
    // Game mode never sets a small image or small text.
    EXPECT_FALSE(a.small_image || a.small_text) << c.what;
  }
}

TEST(PresenceActivity, OnlyTheFirstGameCounts) {
  // The second game is ignored entirely, platform included.
  const DiscordActivity a = build_presence_activity({game("First", "epic"), game("Second", "steam")}, {}, options());
  EXPECT_EQ(a.details, "First");
  EXPECT_EQ(a.state, "Epic Games");
}

TEST(PresenceActivity, ApplicationModeTable) {
  struct Case {
    PresenceAppUsage app;
    bool stats;
    std::string details, state;
  };
  // The executable name, compared with case, picks the verb. Mode media turns an unmatched name
  // into Hört, and obs64.exe shows OBS instead of the app's name. Here the state carries the app's
  // own today figure only for code.exe with stats on and 300 s; every other case shows the
  // Quellarc line.
  const Case cases[] = {
      {app("chrome.exe", "focus", 290), true, "Surft mit Some App", "Getrackt mit Quellarc"},
      {app("firefox-esr.exe"), true, "Surft mit Some App", "Getrackt mit Quellarc"},
      {app("code.exe", "focus", 300), true, "Programmiert in Some App", "Heute 5 Min."},
      {app("code.exe", "focus", 4000), false, "Programmiert in Some App", "Getrackt mit Quellarc"},
      {app("obs64.exe", "running"), true, "Streamt oder nimmt auf mit OBS", "Getrackt mit Quellarc"},
      {app("discord.exe"), true, "Chattet auf Discord", "Getrackt mit Quellarc"},
      {app("spotify.exe", "media"), true, "Hört Some App", "Getrackt mit Quellarc"},
      {app("Chrome.exe"), true, "Nutzt Some App", "Getrackt mit Quellarc"},  // names compare with case
      {app("Chrome.exe", "media"), true, "Hört Some App", "Getrackt mit Quellarc"},
      {app("gimp.exe", "running"), true, "Nutzt Some App", "Getrackt mit Quellarc"},
  };
  for (const Case& c : cases) {
    PresenceContext context;
    context.app = c.app;
    context.today_seconds = 9999;  // all sessions today: not used in this mode
    // Apps are on and there is no game, so the application decides the activity.
    const DiscordActivity a = build_presence_activity({}, context, options(c.stats, true));
    EXPECT_EQ(a.details, c.details) << c.app.exe_name;
    EXPECT_EQ(a.state, c.state) << c.app.exe_name;
    // The start comes from the app, not from a game.
    EXPECT_EQ(a.start, c.app.started_at);
    EXPECT_FALSE(a.large_image || a.large_text);
  }
}

TEST(PresenceActivity, IdleModeWithAndWithoutFigures) {
  PresenceContext today;
  today.today_seconds = 4000;
  today.app = app("chrome.exe");
  // apps off: the application is ignored
  DiscordActivity a = build_presence_activity({}, today, options(true, false));
  EXPECT_EQ(a.details, "Nutzt Quellarc");
  // 4000 s is 66 min 40 s, floored to 1 Std. 5 Min.; the idle mode sets no start time.
  EXPECT_EQ(a.state, "Heute 1 Std. 5 Min. gespielt");
  EXPECT_FALSE(a.start);
  a = build_presence_activity({}, today, options(false, false));
  // Stats off and a day under 300 s both fall back to the overview text.
  EXPECT_EQ(a.state, "Gamingaktivität im Überblick");
  today.today_seconds = 299;
  EXPECT_EQ(build_presence_activity({}, today, options()).state, "Gamingaktivität im Überblick");
}

TEST(PresenceActivity, ButtonsInOrderFromTheOptions) {
  DiscordPresenceConfig both = options();
  // The website button comes first and the invite second; a missing URL drops its button.
  EXPECT_EQ(build_presence_activity({}, {}, both).buttons,
            (std::vector<PresenceButton>{{"Quellarc", "https://quellarc.example"},
                                         {"Discord", "https://quellarc.example/discord"}}));
  DiscordPresenceConfig invite_only = options();
  invite_only.website_url.reset();
  invite_only.buttons = false;  // not consulted
  EXPECT_EQ(build_presence_activity({game("Portal", "steam")}, {}, invite_only).buttons,
            (std::vector<PresenceButton>{{"Discord", "https://quellarc.example/discord"}}));
  DiscordPresenceConfig none;
  none.invite_url.reset();
  // A default config with its invite removed gets no buttons at all.
  EXPECT_TRUE(build_presence_activity({}, {}, none).buttons.empty());
}

TEST(PresenceActivity, PreviewFromAnEmptyContext) {
  const DiscordActivity a = build_presence_activity({game("Portal", "steam", std::nullopt, true)}, {}, options());
  // The preview compares equal to the activity. The empty context supplies no cover and no today
  // figure, so there is no large image or text, and the state stays plain.
  const DiscordPreview p = build_presence_preview(a);
  EXPECT_EQ(p, a);
  EXPECT_EQ(p.details, "Portal");
  EXPECT_EQ(p.state, "Steam · geschätzt");
  EXPECT_FALSE(p.large_image || p.large_text);
  EXPECT_EQ(p.start, 1'700'000'000);
}

}  // namespace
