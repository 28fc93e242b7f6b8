/*
 * Tests the status layer behind the tray: tooltip_text turns a TrackingState and the running games
 * into one line, TooltipCache passes that line to the event sink only when it changes and again
 * after the sink failed, and fill_active_game_title resolves a running game's shared title and art
 * reference from the games and psn_titles tables.
 */
#include "sessions/status.h"

#include <gtest/gtest.h>

#include "support/test_db.h"
#include "support/tracker_fakes.h"

namespace {

// Only name and platform are set; app_id, title_id and art keep their defaults.
ActiveGame game(std::string name, std::string platform = "steam") {
  ActiveGame g;
  g.name = std::move(name);
  g.platform = std::move(platform);
  return g;
}

TEST(TrackingStatus, TooltipTexts) {
  struct Case {
    TrackingState state;
    std::vector<ActiveGame> games;
    std::string tooltip;
  } cases[] = {
      {TrackingState::Idle, {}, "Quellarc · Wartet auf ein Spiel"},
      {TrackingState::Afk, {}, "Quellarc · Inaktiv (AFK), Session beendet"},
      {TrackingState::Error, {}, "Quellarc · Fehler beim Tracking"},
      {TrackingState::Paused, {}, "Quellarc · Tracking pausiert"},
      {TrackingState::Starting, {}, "Quellarc · Startet …"},
      {TrackingState::Unavailable, {}, "Quellarc · Steam nicht gefunden"},
      {TrackingState::Playing, {game("Portal")}, "Quellarc · Spielt Portal"},
      {TrackingState::Error, {game("Portal")}, "Quellarc · Spielt Portal"},
      {TrackingState::Playing, {game("A"), game("B"), game("C")}, "Quellarc · Spielt A (+2)"},
  };
  // A running game's name wins over the state word, as the Error case with a game shows; each
  // further game only adds to the count, so three games give "(+2)".
  for (const auto& c : cases) {
    TrackingStatus s;
    s.state = c.state;
    s.active_games = c.games;
    EXPECT_EQ(tooltip_text(s), c.tooltip) << tracking_state_word(c.state);
  }
}

TEST(TrackingStatus, TooltipSetOnlyOnChangeAndRetriedAfterFailure) {
  TooltipCache cache;
  RecordingEvents events;
  TrackingStatus idle;
  idle.state = TrackingState::Idle;
  // While the tray fails, the cache keeps nothing as current, so the next update sends the same
  // text again; the third update finds it unchanged and sends nothing, leaving one recorded title.
  events.tray_works = false;
  cache.update(idle, events);
  EXPECT_EQ(cache.current(), "");
  events.tray_works = true;
  cache.update(idle, events);
  cache.update(idle, events);
  EXPECT_EQ(events.tray_titles, std::vector<std::string>{"Quellarc · Wartet auf ein Spiel"});
}

TEST(TrackingStatus, TitleAndArtOfActiveGames) {
  Database db = open_test_database();
  ASSERT_TRUE(
      db.exec("INSERT INTO game_titles (id, name, name_key, created_at) VALUES (1, 'Hades', 'hades', 0), "
              "(2, 'Astro', 'astro', 0);"
              "INSERT INTO games (platform, app_id, name, first_seen_at, updated_at, title_id) VALUES "
              "('epic', 900, 'Hades', 0, 0, 1), ('epic', 800, 'Hades', 0, 0, 1), ('steam', 5, 'No Title', 0, 0, NULL);"
              "INSERT INTO psn_titles (id, np_title_id, title_id, name, updated_at) VALUES (3, 'X', 2, 'Astro', 0);"));
  // Both epic rows share title 1; the expected art names app 800, not the game's own app 900.
  ActiveGame epic = game("Hades", "epic");
  epic.app_id = 900;
  fill_active_game_title(db, epic);
  EXPECT_EQ(epic.title_id, 1);
  EXPECT_EQ(epic.art, (ArtRefValue{"epic", 800}));

  // A row without title_id clears the title_id set beforehand, and no art is found.
  ActiveGame steam = game("No Title");
  steam.app_id = 5;
  steam.title_id = 99;
  fill_active_game_title(db, steam);
  EXPECT_EQ(steam.title_id, std::nullopt);
  EXPECT_EQ(steam.art, std::nullopt);

  // For psn, app_id holds the psn_titles row id (3), which leads to title 2 and is also the art
  // reference.
  ActiveGame psn = game("Astro", "psn");
  psn.app_id = 3;
  fill_active_game_title(db, psn);
  EXPECT_EQ(psn.title_id, 2);
  EXPECT_EQ(psn.art, (ArtRefValue{"psn", 3}));
}

}  // namespace
