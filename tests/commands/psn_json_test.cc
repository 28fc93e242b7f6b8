/*
 * Checks that serialize_psn_status always writes the same fourteen members in a fixed order. A
 * default status with only state and poll interval set gives null for every optional and zero for
 * the counts. Filling the optionals changes the values but neither adds nor drops a key.
 */
#include "commands/psn_json.h"

#include <gtest/gtest.h>

namespace {

TEST(PsnJson, StatusKeepsItsFourteenMembersAbsentOnesAsNull) {
  PsnStatus s;
  s.state = "disconnected";
  s.poll_interval_seconds = 60;
  EXPECT_EQ(serialize_psn_status(s).dump(),
            R"({"connected":false,"state":"disconnected","onlineId":null,"consentAt":null,"connectedAt":null,)"
            R"("lastSyncAt":null,"lastSyncStatus":null,"message":null,"retryAt":null,"presence":null,)"
            R"("presenceCheckedAt":null,"pollIntervalSeconds":60,"titleCount":0,"importedSeconds":0})");

  s.connected = true;
  s.state = "connected";
  s.online_id = "Racer_42";
  s.last_sync_at = 1'700'000'000;
  s.presence = PsnPresence{true, "PS5", "Astro", std::nullopt, 1'700'000'100};
  s.presence_checked_at = 1'700'000'200;
  s.title_count = 3;
  s.imported_seconds = 7200;
  const auto j = serialize_psn_status(s);
  EXPECT_EQ(j["onlineId"], "Racer_42");
  EXPECT_EQ(j["presence"].dump(),
            R"({"online":true,"platform":"PS5","gameName":"Astro","device":null,"since":1700000100})");
  EXPECT_EQ(j["presenceCheckedAt"], 1'700'000'200);
  // Still fourteen once every optional is filled.
  EXPECT_EQ(j.size(), 14u);
}

}  // namespace
