/*
 * Builds the launcher data-folder candidates from each Wine prefix that exists as a directory:
 * first any AppDataPath values from its system.reg, then the default folder under drive_c.
 * Legendary folders are fixed paths under the config home and the home.
 */
#include "library/epic_locator.h"

#include "base/text_file.h"
#include "base/text_util.h"
#include "platform/wine_paths.h"

std::vector<EpicDataCandidate> LinuxEpicLocator::data_folder_candidates() const {
  std::vector<std::filesystem::path> prefixes;
  if (dirs_.wine_prefix) prefixes.push_back(*dirs_.wine_prefix);
  prefixes.push_back(dirs_.home / ".wine");

  std::vector<EpicDataCandidate> out;
  for (const auto& prefix : prefixes) {
    std::error_code ec;
    if (!std::filesystem::is_directory(prefix, ec)) continue;
    // A prefix whose system.reg cannot be read still yields its default candidate below.
    if (auto reg = read_binary_file(prefix / "system.reg", kLauncherListMaxBytes)) {
      std::string text = utf8_make_valid(*reg);
      for (const char* key :
           {"Software\\Wow6432Node\\Epic Games\\EpicGamesLauncher", "Software\\Epic Games\\EpicGamesLauncher"}) {
        auto value = read_wine_reg_string(text, key, "AppDataPath");
        if (!value) continue;
        std::string_view v = *value;
        while (!v.empty() && (v.back() == '\\' || v.back() == '/')) v.remove_suffix(1);
        // A value that does not map as a Windows path is kept only when it is already an absolute
        // Unix path.
        if (auto mapped = map_windows_path(prefix, v))
          out.push_back({*mapped, prefix});
        else if (!v.empty() && v.front() == '/')
          out.push_back({std::filesystem::path(v), prefix});
      }
    }
    out.push_back({prefix / "drive_c/ProgramData/Epic/EpicGamesLauncher/Data", prefix});
  }
  return out;
}

std::vector<std::filesystem::path> LinuxEpicLocator::legendary_dirs() const {
  return {dirs_.config_home / "legendary", dirs_.config_home / "heroic/legendaryConfig/legendary",
          dirs_.home / ".var/app/com.heroicgameslauncher.hgl/config/heroic/legendaryConfig/legendary"};
}
