/*
 * Checks the German detail texts of the startup steps by giving each text builder fixed inputs and
 * comparing the exact string. Duration formatting is tested on its own first, and its
 * "Std."/"Min." form reappears in the session and dashboard details. The PlayStation case pins a
 * time zone with ScopedTimeZone so the local sync time renders the same on every machine. The
 * Discord id test covers the length and character rules case by case.
 */
#include "startup/steps.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

// Seconds are floored to whole minutes and hours do not wrap at a day: 59 s gives "0 Min.", 3660 s
// gives "1 Std. 1 Min." and 90000 s gives 25 hours.
TEST(StartupStepTexts, FormatHoursMinutes) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 Min."},           {59, "0 Min."},          {3599, "59 Min."},
      {3600, "1 Std. 0 Min."}, {3660, "1 Std. 1 Min."}, {90000, "25 Std. 0 Min."},
  };
  // The seconds value is streamed into the failure message so a failing case names its input.
  for (const auto& [seconds, text] : cases) EXPECT_EQ(format_hours_minutes(seconds), text) << seconds;
}

TEST(StartupStepTexts, RestoreDetail) {
  // s counts Steam sessions and p PlayStation sessions. Singular, plural and the mixed wording all
  // follow from the two counts, and the pause note is appended after a middle dot only when paused
  // is true.
  struct Case {
    std::size_t s, p;
    bool paused;
    const char* text;
  } cases[] = {
      {0, 0, false, "Keine offenen Sessions"},
      {1, 0, false, "1 Steam-Session offen"},
      {2, 0, true, "2 Steam-Sessions offen · Tracking ist pausiert"},
      {0, 1, false, "1 PlayStation-Session offen"},
      {0, 3, false, "3 PlayStation-Sessions offen"},
      {2, 1, false, "2 Sessions von Steam und 1 von PlayStation offen"},
  };
  for (const auto& c : cases) EXPECT_EQ(restore_step_detail(c.s, c.p, c.paused), c.text);
}

TEST(StartupStepTexts, ProcessesDetail) {
  // A default RescanReport without steam_path reads "Steam nicht gefunden". A closed Steam reads
  // "Steam geschlossen".
  RescanReport none;
  TrackingStatus closed;
  EXPECT_EQ(processes_step_detail(none, 0, closed), "Steam nicht gefunden · Steam geschlossen");

  RescanReport one;
  one.steam_path = "/s";
  one.library_count = 1;
  one.game_count = 1;
  TrackingStatus running;
  running.steam_running = true;
  // The Epic count passed as 0 is left out of the text entirely. With 1 or 3 it appears, in
  // singular or plural.
  EXPECT_EQ(processes_step_detail(one, 0, running), "1 Steam-Spiel in 1 Bibliothek · kein Spiel aktiv");

  RescanReport many = one;
  many.library_count = 2;
  many.game_count = 7;
  TrackingStatus playing = running;
  // Two games are active, but only the first name, "Portal", appears in the text.
  playing.active_games.resize(2);
  playing.active_games[0].name = "Portal";
  playing.active_games[1].name = "Other";
  EXPECT_EQ(processes_step_detail(many, 1, playing), "7 Steam-Spiele in 2 Bibliotheken · 1 Epic-Spiel · Portal läuft");
  EXPECT_EQ(processes_step_detail(none, 3, closed), "Steam nicht gefunden · 3 Epic-Spiele · Steam geschlossen");
}

TEST(StartupStepTexts, TrackingDetail) {
  // The 3 s interval is the same in every case. The pause and AFK notes are added only for true
  // and for a nonzero minute count.
  EXPECT_EQ(tracking_step_detail(false, 0), "Prüfung alle 3 s");
  EXPECT_EQ(tracking_step_detail(true, 0), "Prüfung alle 3 s · pausiert");
  EXPECT_EQ(tracking_step_detail(false, 15), "Prüfung alle 3 s · AFK nach 15 Min.");
}

TEST(StartupStepTexts, GamesAndSessionsDetails) {
  // A game on two platforms counts once as a game and once under each of its platforms.
  GameEntry both;
  both.platforms.resize(2);
  both.platforms[0].platform = "steam";
  both.platforms[1].platform = "psn";
  EXPECT_EQ(games_step_detail({both}), "1 Spiel · 1 Steam · 0 Epic · 1 PlayStation");
  EXPECT_EQ(games_step_detail({}), "0 Spiele · 0 Steam · 0 Epic · 0 PlayStation");

  auto row = [](int64_t title, int64_t start, int64_t end) {
    SessionHistoryRow r;
    r.title_key = title;
    r.start = start;
    r.end = end;
    return r;
  };
  // Row a lasts 3600 s and row b lasts 300 s, so together they give 3900 s, shown as "1 Std. 5
  // Min.". Three counted sessions with two complete rows yield one incomplete session.
  SessionHistoryRow a = row(1, 1000, 4600);
  SessionHistoryRow b = row(2, 5000, 5300);
  EXPECT_EQ(sessions_step_detail(3, {a, b}),
            "3 Sessions · 1 Std. 5 Min. erfasst · 1 unvollständig (werden nicht gezählt)");
  // When the count matches the rows, the incomplete note is left out.
  EXPECT_EQ(sessions_step_detail(1, {a}), "1 Session · 1 Std. 0 Min. erfasst");
  EXPECT_EQ(sessions_step_detail(0, {}), "0 Sessions · 0 Min. erfasst");
}

TEST(StartupStepTexts, TodayCountsOnlyInsideTheWindow) {
  // day is the start of the counted window and now is its end.
  const int64_t day = 100'000, now = 110'000;
  auto row = [](int64_t title, int64_t start, int64_t end) {
    SessionHistoryRow r;
    r.title_key = title;
    r.start = start;
    r.end = end;
    return r;
  };
  std::vector<SessionHistoryRow> rows = {
      row(1, 90'000, 100'600),   // 600 s after midnight
      row(1, 105'000, 105'060),  // same title
      row(2, 50'000, 99'000),    // yesterday only
      row(3, 109'000, 120'000),  // cut at now
  };
  // Row one is clipped to 100'000 through 100'600 (600 s), row two adds 60 s, row three ends
  // before day and adds nothing, and row four is cut at now (1000 s). The total is 1660 s, which
  // floors to 27 Min. Titles 1 and 3 make two distinct games.
  TodayPlay t = today_play(rows, day, now);
  EXPECT_EQ(t.seconds, 600 + 60 + 1000);
  EXPECT_EQ(t.titles, 2);
  EXPECT_EQ(dashboard_step_detail(t), "Heute 27 Min. · 2 Spiele gespielt");
  // A default TodayPlay gives zero time and the plural "Spiele"; {3600, 1} gives the singular
  // "Spiel".
  EXPECT_EQ(dashboard_step_detail({}), "Heute 0 Min. · 0 Spiele gespielt");
  EXPECT_EQ(dashboard_step_detail({3600, 1}), "Heute 1 Std. 0 Min. · 1 Spiel gespielt");
}

TEST(StartupStepTexts, PlayStationOutcomeShowsTheSyncInLocalTime) {
  // In Berlin in November the sync at 22:13 UTC shows as 23:13 local time. If there is no status,
  // or the account is not connected, the outcome is skipped whatever the sync time. A connected
  // status without a sync time leaves out the "zuletzt" part. "auth_expired" gives the warning
  // even when not connected.
  ScopedTimeZone berlin("Europe/Berlin");
  const int64_t sync = 1'700'000'000;  // 2023-11-14 22:13:20 UTC
  struct Case {
    std::optional<PsnStatusCopy> status;
    TaskOutcome outcome;
  } cases[] = {
      {std::nullopt, {"skipped", "Nicht verbunden"}},
      {PsnStatusCopy{false, sync, "ok"}, {"skipped", "Nicht verbunden"}},
      {PsnStatusCopy{true, std::nullopt, std::nullopt}, {"done", "Verbunden · Abgleich im Hintergrund"}},
      {PsnStatusCopy{true, sync, "ok"}, {"done", "Verbunden · Abgleich im Hintergrund · zuletzt 14.11.2023, 23:13"}},
      {PsnStatusCopy{true, sync, "auth_expired"}, {"warning", "Anmeldung abgelaufen, unter Konten neu verbinden"}},
      {PsnStatusCopy{false, std::nullopt, "auth_expired"},
       {"warning", "Anmeldung abgelaufen, unter Konten neu verbinden"}},
  };
  for (const auto& c : cases) EXPECT_EQ(psn_task_outcome(c.status), c.outcome) << c.outcome.detail;
  // A timestamp too large to render as a calendar time yields an empty string.
  EXPECT_EQ(format_sync_time(INT64_MAX), "");
}

// Only exactly 19 digits pass. Lengths of 10, 18 and 20 fail, and so does any letter, sign or
// leading space.
TEST(StartupStepTexts, DiscordIdMustBeNineteenDigits) {
  EXPECT_FALSE(discord_id_valid(""));
  EXPECT_FALSE(discord_id_valid("12a"));
  EXPECT_FALSE(discord_id_valid("-1"));
  EXPECT_FALSE(discord_id_valid("1234567890"));
  EXPECT_FALSE(discord_id_valid("123456789012345678"));
  EXPECT_FALSE(discord_id_valid("12345678901234567890"));
  EXPECT_FALSE(discord_id_valid("123456789012345678a"));
  EXPECT_FALSE(discord_id_valid(" 234567890123456789"));
  EXPECT_TRUE(discord_id_valid("1234567890123456789"));
}

}  // namespace
