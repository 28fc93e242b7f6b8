#pragma once
// Application candidates ("get_app_candidates"): programs with a visible titled window right now
// that the user could add to the tracked applications. Blocking: process and window listing.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/app_error.h"
#include "db/sqlite.h"
#include "platform/process_lister.h"

struct AppCandidate {
  std::string exe_name;  // lower case, ".exe" form
  std::string title;     // at most 80 characters, blanks kept
  bool operator==(const AppCandidate&) const = default;
};

// `tracked_exe_names` (every stored exe_name, switched on or not) is called once, between the
// process snapshot and the window listing, and takes the database lock itself. Sorted by exe
// name, one candidate per executable.
AppResult<std::vector<AppCandidate>> collect_app_candidates(
    const ProcessLister& processes, WindowLister& windows,
    const std::function<AppResult<std::set<std::string>>()>& tracked_exe_names, uint32_t own_pid);
