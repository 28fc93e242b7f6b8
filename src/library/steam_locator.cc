#include "library/steam_locator.h"

#include <set>

#include "base/text_file.h"
#include "library/vdf.h"

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> existing_folder(const fs::path& p) {
  std::error_code ec;
  fs::path real = fs::canonical(p, ec);
  if (ec || !fs::is_directory(real, ec)) return std::nullopt;
  return real;
}

// `p` relative to `base` when it lies inside it (both taken lexically).
std::optional<fs::path> inside(const fs::path& p, const fs::path& base) {
  if (base.empty()) return std::nullopt;
  fs::path rel = p.lexically_normal().lexically_relative(base.lexically_normal());
  if (rel.empty() || *rel.begin() == "..") return std::nullopt;
  return rel;
}

// The client's settings block of a registry.vdf; nullopt when the file cannot be read or lacks it.
std::optional<VdfNode> registry_settings(const fs::path& file) {
  auto text = read_text_file(file, kLauncherFileMaxBytes);
  if (!text) return std::nullopt;
  VdfNode root = parse_vdf(*text);
  const VdfNode* steam = vdf_find_path(root, {"Registry", "HKCU", "Software", "Valve", "Steam"});
  if (!steam || !steam->is_block()) return std::nullopt;
  return *steam;
}

}  // namespace

std::vector<LinuxSteamLocator::Place> LinuxSteamLocator::places() const {
  const fs::path& h = dirs_.home;
  const fs::path flatpak = h / ".var/app/com.valvesoftware.Steam";
  const fs::path snap = h / "snap/steam/common";
  return {
      {h / ".steam/root", h},
      {h / ".steam/steam", h},
      {dirs_.data_home / "Steam", h},
      {h / ".steam/debian-installation", h},
      {flatpak / ".local/share/Steam", flatpak, true},
      {flatpak / "data/Steam", flatpak, true},
      // Snap confinement keeps the host's paths; only HOME points elsewhere.
      {snap / ".local/share/Steam", snap},
  };
}

std::vector<fs::path> LinuxSteamLocator::candidate_roots() const {
  std::vector<fs::path> out;
  std::set<fs::path> seen;
  for (const Place& place : places())
    if (auto real = existing_folder(place.folder); real && seen.insert(*real).second) out.push_back(*real);
  return out;
}

fs::path LinuxSteamLocator::host_path(const fs::path& root, const std::string& written) const {
  for (const Place& place : places()) {
    auto real = existing_folder(place.folder);
    if (!real || *real != root) continue;
    if (!place.sandboxed) return written;
    // Inside the sandbox the private home is mounted over the user's home, except where the
    // user granted access to a host folder; the private copy wins when it exists.
    const fs::path path(written);
    if (inside(path, place.client_home)) return written;
    std::error_code ec;
    const fs::path real_home = fs::canonical(dirs_.home, ec);
    for (const fs::path& home : {dirs_.home, ec ? fs::path() : real_home}) {
      auto rel = inside(path, home);
      if (!rel) continue;
      fs::path private_copy = place.client_home / *rel;
      if (fs::exists(private_copy, ec)) return private_copy;
    }
    return written;
  }
  return written;
}

std::optional<std::string> LinuxSteamLocator::registry_value(std::string_view name) const {
  // The file of the first install with games (the one the library scan names) that has one; the
  // native file is also read when no such install is left.
  std::vector<fs::path> files;
  for (const Place& place : places()) {
    std::error_code ec;
    if (auto real = existing_folder(place.folder); real && fs::is_directory(*real / "steamapps", ec))
      files.push_back(place.client_home / ".steam/registry.vdf");
  }
  files.push_back(dirs_.home / ".steam/registry.vdf");
  for (const fs::path& file : files) {
    auto settings = registry_settings(file);
    if (!settings) continue;
    const std::string* v = vdf_find_text(*settings, name);
    return v ? std::optional<std::string>(*v) : std::nullopt;
  }
  return std::nullopt;
}
