#pragma once
// Whether a Discord client runs: its Linux executables "Discord", "DiscordPTB" and
// "DiscordCanary" (also as Flatpak or Snap) or the Windows ones under Wine, letter case ignored.
// A process list that cannot be read counts as no Discord.
#include <vector>

#include "platform/process_lister.h"

bool discord_in_process_list(const std::vector<ProcessInfo>& processes);
bool is_discord_running(const ProcessLister& processes);
