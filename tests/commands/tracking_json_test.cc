/*
 * Checks the exact JSON text of serialize_tracking_status: camelCase keys, their fixed order and
 * the values of a fresh status. Whole strings are compared, so reordering keys or changing a
 * default fails these tests.
 */
#include "commands/tracking_json.h"

#include <gtest/gtest.h>

namespace {

TEST(TrackingStatusJson, InitialRecordSerialises) {
  // A default status is 'starting', with empty lists, a null lastPollAt and a poll interval of 3.
  EXPECT_EQ(serialize_tracking_status(TrackingStatus{}).dump(),
            R"({"state":"starting","activeGames":[],"steamInstalled":false,"steamRunning":false,)"
            R"("installedGameCount":0,"lastPollAt":null,"pollIntervalSeconds":3,"warnings":[]})");
}

TEST(TrackingStatusJson, ActiveGameKeysInOrder) {
  // Fields are given by position in the order the JSON shows: sessionId, appId, titleId, name,
  // platform, device, estimated, art, startedAt, processCount.
  ActiveGame g{7, 620, 3, "Portal", "steam", "PC", false, ArtRefValue{"steam", 400}, 1700000000, 2};
  // Empty optionals (title id, device, art) are written as null rather than left out.
  ActiveGame psn{8, 5, std::nullopt, "Astro", "psn", std::nullopt, true, std::nullopt, 1700000100, 0};
  TrackingStatus s;
  s.state = TrackingState::Playing;
  s.active_games = {g, psn};
  s.last_poll_at = 1700000200;
  s.warnings = {"a"};
  EXPECT_EQ(serialize_tracking_status(s).dump(),
            R"({"state":"playing","activeGames":[{"sessionId":7,"appId":620,"titleId":3,"name":"Portal",)"
            R"("platform":"steam","device":"PC","estimated":false,"art":{"platform":"steam","id":400},)"
            R"("startedAt":1700000000,"processCount":2},{"sessionId":8,"appId":5,"titleId":null,"name":"Astro",)"
            R"("platform":"psn","device":null,"estimated":true,"art":null,"startedAt":1700000100,"processCount":0}],)"
            R"("steamInstalled":false,"steamRunning":false,"installedGameCount":0,"lastPollAt":1700000200,)"
            R"("pollIntervalSeconds":3,"warnings":["a"]})");
}

TEST(TrackingStatusJson, StatesAreWrittenAsTheirWords) {
  const std::pair<TrackingState, std::string_view> cases[] = {
      {TrackingState::Starting, "starting"}, {TrackingState::Idle, "idle"},
      {TrackingState::Playing, "playing"},   {TrackingState::Afk, "afk"},
      {TrackingState::Paused, "paused"},     {TrackingState::Unavailable, "unavailable"},
      {TrackingState::Error, "error"},
  };
  for (const auto& [state, word] : cases) {
    TrackingStatus s;
    s.state = state;
    // Only the state key is read here; each enum value must give its lower-case word.
    EXPECT_EQ(serialize_tracking_status(s)["state"], word);
  }
}

}  // namespace
