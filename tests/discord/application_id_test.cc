// The application id: built in, replaced by the environment, valid only as 19 ASCII digits.
#include <gtest/gtest.h>

#include "discord/application_id.h"
#include "support/temp_dir.h"

namespace {

TEST(DiscordApplicationId, TheEnvironmentOverridesTheBuild) {
  {
    ScopedEnv id("ORRELIN_DISCORD_APP_ID", "1234567890123456789");
    EXPECT_EQ(discord_application_id(), "1234567890123456789");
    EXPECT_TRUE(discord_id_valid(discord_application_id()));
  }
  {
    ScopedEnv id("ORRELIN_DISCORD_APP_ID", "");  // set but empty: switched off on purpose
    EXPECT_EQ(discord_application_id(), "");
    EXPECT_FALSE(discord_id_valid(discord_application_id()));
  }
  {
    ScopedEnv id("ORRELIN_DISCORD_APP_ID", "１２３４５６７８９０１２３４５６７８９");  // full-width digits
    EXPECT_FALSE(discord_id_valid(discord_application_id()));
  }
}

}  // namespace
