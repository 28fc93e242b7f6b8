/*
 * Checks whether WebKit's bubblewrap sandbox can run here and prepares the folders it should
 * expose. web_sandbox_unavailable tests the environment switch and both programs' execute
 * permission, then runs bwrap once with the namespaces WebKit needs and turns any failure into a
 * German reason. sandbox_read_folders filters and deduplicates folders, and folders_inside checks
 * the wanted folders against those found readable.
 */
#include "host/gtk/web_sandbox.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "base/asset_scope.h"
#include "base/text_util.h"
#include "base/subprocess.h"

namespace fs = std::filesystem;

namespace {

// bwrap's last line says what it could not do ("bwrap: No permissions to create new namespace").
std::string last_line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // Once trailing newlines and spaces are stripped, the text after the last newline is the last
  // line, so "a\nb\n" gives "b".
  const auto cut = text.rfind('\n');
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

}  // namespace

std::optional<std::string> web_sandbox_unavailable(const fs::path& bwrap, const fs::path& dbus_proxy) {
  // WebKit's own switch for debugging; it then starts no sandbox whatever it is told.
  if (const char* off = std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"); off && std::string_view(off) == "1")
    return "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 ist gesetzt";
  if (::access(dbus_proxy.c_str(), X_OK) != 0) return dbus_proxy.string() + " fehlt (Paket xdg-dbus-proxy)";
  if (::access(bwrap.c_str(), X_OK) != 0) return bwrap.string() + " fehlt (Paket bubblewrap)";
  // The probe binds the system read-only with its own /proc, /dev and /tmp and runs true inside.
  // It captures only standard error and allows ten seconds.
  auto run = run_to_end(
      {.program = bwrap,
       .args = {"--ro-bind", "/", "/", "--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp", "--unshare-pid",
                "--unshare-uts", "--unshare-net", "--unshare-ipc", "--die-with-parent", "true"},
       .err = ChildStream::Pipe},
      std::chrono::seconds(10));
  if (!run) return bwrap.string() + " startet nicht: " + run.error().display();
  if (run->timed_out) return bwrap.string() + " antwortet nicht";
  if (run->status != 0) {
    std::string why = last_line(run->err);
    if (why.empty()) why = describe_exit_status(run->status);
    return "bwrap kann hier keine Sandbox bauen: " + utf8_make_valid(why);
  }
  return std::nullopt;
}

std::vector<fs::path> sandbox_read_folders(const std::vector<fs::path>& folders) {
  std::vector<fs::path> out;
  auto add = [&](const fs::path& p) {
    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  };
  for (const auto& folder : folders) {
    if (!folder.is_absolute()) continue;
    const fs::path normal = folder.lexically_normal();
    // "a/b/" and "a/b" are one folder.
    const fs::path plain = normal.has_filename() ? normal : normal.parent_path();
    std::error_code ec;
    // Relative, missing or non-directory entries are dropped, and an error from is_directory
    // counts as not a directory.
    if (!fs::is_directory(plain, ec)) continue;
    add(plain);
    // A folder reached through a link is kept in both forms; add skips the second form when the
    // two match. For example, /data/clips linking to /mnt/clips yields both paths.
    if (const fs::path real = fs::canonical(plain, ec); !ec) add(real);
  }
  return out;
}

bool folders_inside(const std::vector<fs::path>& readable, const std::vector<fs::path>& wanted) {
  return std::all_of(wanted.begin(), wanted.end(), [&](const fs::path& folder) {
    return std::any_of(readable.begin(), readable.end(), [&](const fs::path& base) { return is_inside(folder, base); });
  });
}
