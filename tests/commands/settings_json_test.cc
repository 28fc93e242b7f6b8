/*
 * Checks that serialize_autostart_state writes enabled then pointsElsewhere, both false by default
 * and true when set.
 */
#include "commands/settings_json.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsJsonTest, AutostartState) {
  EXPECT_EQ(serialize_autostart_state({}).dump(), R"({"enabled":false,"pointsElsewhere":false})");
  EXPECT_EQ(serialize_autostart_state({.enabled = true, .points_elsewhere = true}).dump(),
            R"({"enabled":true,"pointsElsewhere":true})");
}

}  // namespace
