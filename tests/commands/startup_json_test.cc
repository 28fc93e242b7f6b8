/*
 * Checks the JSON of a default StartupStatus: eleven members in fixed order, an idle state with
 * nothing run yet, a twelve-step plan from the ui step to release, three background steps in phase
 * BG, an empty version and testMode off.
 */
#include "commands/startup_json.h"

#include <gtest/gtest.h>

namespace {

TEST(StartupStatusJson, InitialJsonHasEveryKeyInOrder) {
  StartupStatus status;
  const std::string json = serialize_startup_status(status).dump();
  // Comparing the dump text pins both order and values of the leading members.
  EXPECT_TRUE(json.starts_with(
      R"({"state":"idle","steps":[],"background":[],"error":null,"attempt":0,"inMemory":false,"stepCount":12,"plan":[)"))
      << json;
  auto j = serialize_startup_status(status);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"state", "steps", "background", "error", "attempt", "inMemory", "stepCount",
                                            "plan", "backgroundPlan", "version", "testMode"}));
  // Asserted first so that indexing step 11 below stays in range.
  ASSERT_EQ(j["plan"].size(), 12u);
  EXPECT_EQ(j["plan"][0].dump(), R"({"id":"ui","label":"Oberfläche initialisieren","phase":"A"})");
  EXPECT_EQ(j["plan"][11]["id"], "release");
  EXPECT_EQ(j["backgroundPlan"].dump(), R"([{"id":"psn","label":"PlayStation","phase":"BG"},)"
                                        R"({"id":"discord","label":"Discord Rich Presence","phase":"BG"},)"
                                        R"({"id":"metadata","label":"Cover und Spieldaten online","phase":"BG"}])");
  EXPECT_EQ(j["version"], "");
  EXPECT_EQ(j["testMode"], false);
}

}  // namespace
