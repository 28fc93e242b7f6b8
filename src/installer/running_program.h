#pragma once
// The main program's processes of this user, found in a /proc tree by their name "orrelin"
// (compared ignoring letter case), and ending them in order: SIGTERM lets each run its orderly
// shutdown, then we wait until they are gone.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <vector>

std::vector<pid_t> running_programs(const std::filesystem::path& proc_root);
// True when none runs any more within `wait`.
bool stop_running_programs(const std::filesystem::path& proc_root, std::chrono::milliseconds wait);
