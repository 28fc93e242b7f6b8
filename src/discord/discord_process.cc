/*
 * Checks a process list for any of six Discord client names, letter case ignored; a process list
 * that cannot be read counts as not running.
 */
#include "discord/discord_process.h"

bool discord_in_process_list(const std::vector<ProcessInfo>& processes) {
  for (const char* name :
       {"Discord", "DiscordPTB", "DiscordCanary", "discord.exe", "discordptb.exe", "discordcanary.exe"})
    if (names_contain_ignore_case(processes, name)) return true;
  return false;
}

bool is_discord_running(const ProcessLister& processes) {
  auto list = processes.list_processes();
  return list && discord_in_process_list(*list);
}
