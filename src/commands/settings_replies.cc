/*
 * Holds the autostart reply object and the byte count of a folder tree.
 */
#include "commands/settings_replies.h"

#include <system_error>

namespace fs = std::filesystem;

nlohmann::ordered_json serialize_autostart_state(const AutostartState& state) {
  nlohmann::ordered_json out;
  out["enabled"] = state.enabled;
  out["pointsElsewhere"] = state.points_elsewhere;
  return out;
}

uint64_t directory_size(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return 0;
  uint64_t total = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& entry = *it;
    std::error_code entry_ec;
    // Links are not followed and add nothing. An iteration error ends the walk with the bytes
    // counted so far, and subdirectories are walked recursively.
    const fs::file_status status = entry.symlink_status(entry_ec);
    if (entry_ec) continue;
    if (fs::is_directory(status)) {
      total += directory_size(entry.path());
    } else if (fs::is_regular_file(status)) {
      const uintmax_t size = entry.file_size(entry_ec);
      if (!entry_ec) total += size;
    }
  }
  return total;
}
