#pragma once
// The processes of this user that run one installation's program, and ending them in order:
// SIGTERM lets each run its orderly shutdown, then we wait until they are gone.
//
// A process counts when its executable (the /proc/PID/exe link) is `program`, the target
// folder's `orrelin`, compared as real paths; after an install replaced that file the link reads
// "<path> (deleted)", which still counts. Another copy of the program (a second installation, a
// build being worked on, a test run) merely shares the name and is left alone.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <vector>

std::vector<pid_t> running_programs(const std::filesystem::path& proc_root, const std::filesystem::path& program);
// True when none runs any more within `wait`.
bool stop_running_programs(const std::filesystem::path& proc_root, const std::filesystem::path& program,
                           std::chrono::milliseconds wait);
