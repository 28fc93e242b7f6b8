#include "host/render_node.h"

#include <unistd.h>

#include <system_error>

// Returns true at the first "renderD" entry this process may read and write; a missing or
// unreadable folder, or an iteration error, ends the loop with false.
bool gpu_render_node_available(const std::filesystem::path& dri_dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->path().filename().string().starts_with("renderD")) continue;
    if (::access(it->path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}
