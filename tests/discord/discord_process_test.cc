// Whether Discord runs, from the process list.
#include <gtest/gtest.h>

#include "discord/discord_process.h"
#include "support/library_fakes.h"

namespace {

// Matching ignores case and an optional .exe suffix, and it accepts only the plain, PTB and Canary
// client names; helper, RPC and shortened names give false.
TEST(DiscordProcess, ClientNamesInAnyCase) {
  const std::pair<const char*, bool> cases[] = {
      {"Discord", true},     {"DiscordPTB", true},     {"DiscordCanary", true},     {"discord", true},
      {"Discord.exe", true}, {"discordptb.exe", true}, {"DiscordCanary.EXE", true}, {"Discord-helper", false},
      {"vesktop", false},    {"discord-rpc", false},   {"Discor", false},
  };
  for (const auto& [name, runs] : cases)
    EXPECT_EQ(discord_in_process_list({{name, std::nullopt, 10, std::nullopt}}), runs) << name;
  // An empty process list means Discord is not running.
  EXPECT_FALSE(discord_in_process_list({}));
}

TEST(DiscordProcess, AnUnreadableListMeansNotRunning) {
  FakeProcessLister processes;
  processes.processes = {{"Discord", "/app/discord/Discord", 10, std::nullopt}};
  EXPECT_TRUE(is_discord_running(processes));
  // A lister that fails counts as Discord not running, even though its list still holds a Discord
  // entry.
  processes.fail = true;
  EXPECT_FALSE(is_discord_running(processes));
}

}  // namespace
