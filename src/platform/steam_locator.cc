/*
 * Finds Steam's folders by resolving fixed places under the home and data folders, and reads
 * client settings from registry.vdf through the VDF parser.
 */
#include "platform/steam_locator.h"

#include <set>

#include "base/text_file.h"
#include "library/vdf.h"

std::vector<std::filesystem::path> LinuxSteamLocator::candidate_roots() const {
  const std::filesystem::path& h = dirs_.home;
  const std::filesystem::path places[] = {
      h / ".steam/root", h / ".steam/steam", dirs_.data_home / "Steam", h / ".steam/debian-installation",
      h / ".var/app/com.valvesoftware.Steam/data/Steam"};
  std::vector<std::filesystem::path> out;
  std::set<std::filesystem::path> seen;
  for (const auto& p : places) {
    std::error_code ec;
    auto real = std::filesystem::canonical(p, ec);
    // canonical fails for a missing place, so that place drops out. A link such as ~/.steam/root
    // that resolves to a folder already listed is skipped by `seen`, which keeps the earlier,
    // preferred entry.
    if (ec || !std::filesystem::is_directory(real, ec)) continue;
    if (seen.insert(real).second) out.push_back(real);
  }
  return out;
}

std::optional<std::string> LinuxSteamLocator::registry_value(std::string_view name) const {
  // The file is read and parsed again on every call; nothing is cached.
  auto text = read_text_file(dirs_.home / ".steam/registry.vdf");
  if (!text) return std::nullopt;
  VdfNode root = parse_vdf(*text);
  const VdfNode* steam = vdf_find_path(root, {"Registry", "HKCU", "Software", "Valve", "Steam"});
  if (!steam) return std::nullopt;
  const std::string* v = vdf_find_text(*steam, name);
  return v ? std::optional<std::string>(*v) : std::nullopt;
}
