// The background task "discord": one presence per process, its thread only with a valid
// application id, and the entry it reports.
#include <gtest/gtest.h>

#include "app/app_links.h"
#include "discord/presence_state.h"
#include "support/play_fixture.h"
#include "support/startup_fixture.h"
#include "support/temp_dir.h"

namespace {

class DiscordTask : public StartupFixture {
 protected:
  void with_id(std::string id) {
    env.discord_application_id = std::move(id);
    new_process();
  }
  // Returns the status and detail of the background step "discord", with "<null>" for a missing
  // detail and a pair of empty strings when there is no such step.
  std::pair<std::string, std::string> entry() {
    for (const StartupStep& s : status().background)
      if (s.id == "discord") return {s.status, s.detail.value_or("<null>")};
    return {};
  }
  std::shared_ptr<DiscordPresence> presence() { return app->states().get<DiscordPresence>(); }
};

TEST_F(DiscordTask, ValidIdAndSwitchOnStartsTheThread) {
  ScopedEnv community(kCommunityUrlVariable, "https://quellarc.example/discord");
  // A 19-digit id counts as valid; the rejected forms are in the last test.
  with_id("1234567890123456789");
  ASSERT_EQ(start().state, StartupState::Ready);
  EXPECT_EQ(entry(), std::make_pair(std::string("done"), std::string("Verbindet im Hintergrund")));
  EXPECT_EQ(threads_named("orrelin-discord"), 1);
  ASSERT_TRUE(presence());
  EXPECT_EQ(presence()->application_id, "1234567890123456789");
  EXPECT_TRUE(presence()->enabled);
  const DiscordStatus s = presence()->status_copy();
  EXPECT_EQ(s.state, "connecting");
  EXPECT_TRUE(s.configured && s.enabled && s.community_configured);
  EXPECT_FALSE(s.message || s.preview);

  // A retry of the start-up finds the presence and starts nothing.
  auto first = presence();
  {
    WriterLock lock(startup->status_mutex);
    // The state is forced to failed only so that retry accepts the call.
    startup->status.state = StartupState::Failed;  // as after a failed "dashboard"
  }
  ASSERT_EQ(retry().state, StartupState::Ready);
  // The retry reuses the same presence object, and the thread count stays at one.
  EXPECT_EQ(presence(), first);
  EXPECT_EQ(threads_named("orrelin-discord"), 1);
  EXPECT_EQ(entry(), std::make_pair(std::string("done"), std::string("Verbindet im Hintergrund")));
}

TEST_F(DiscordTask, SwitchedOffStillRunsTheThread) {
  {
    Database db = open_file_database();
    // These meta rows reach the presence: with discord_rpc at '0' it is disabled, and its stats
    // and apps flags land in its config as checked below.
    exec_sql(db,
             "INSERT INTO meta (key, value) VALUES ('discord_rpc', '0'), ('discord_stats', '0'), "
             "('discord_apps', '1')");
  }
  with_id("1234567890123456789");
  ASSERT_EQ(start().state, StartupState::Ready);
  EXPECT_EQ(entry(), std::make_pair(std::string("skipped"), std::string("Ausgeschaltet")));
  // Even when switched off, the presence keeps one thread running.
  EXPECT_EQ(threads_named("orrelin-discord"), 1);
  EXPECT_FALSE(presence()->enabled);
  EXPECT_EQ(presence()->status_copy().state, "disabled");
  const DiscordPresenceConfig config = presence()->config_copy();
  EXPECT_FALSE(config.stats);
  EXPECT_TRUE(config.apps);
}

TEST_F(DiscordTask, WithoutAValidIdThePresenceExistsWithoutThread) {
  // The ids here are empty, 18 digits, 20 digits, and 19 characters ending in a letter; each is
  // rejected, unlike the 19-digit id above.
  for (const char* id : {"", "123456789012345678", "12345678901234567890", "123456789012345678x"}) {
    with_id(id);
    ASSERT_EQ(start().state, StartupState::Ready) << id;
    EXPECT_EQ(entry(), std::make_pair(std::string("skipped"), std::string("Nicht eingerichtet"))) << id;
    EXPECT_EQ(presence()->status_copy().state, "not_configured");
    EXPECT_FALSE(presence()->status_copy().configured);
    // Nothing to wait for at shutdown.
    EXPECT_TRUE(wait_presence_ended(*presence(), 0));
  }
  // None of the four attempts started a thread.
  EXPECT_EQ(threads_named("orrelin-discord"), 0);
}

}  // namespace
