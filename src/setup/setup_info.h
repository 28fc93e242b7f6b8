#pragma once
// What the setup program knows about the machine before it installs: the recorded installation,
// the default folder, free space, whether the program runs, and the folder-naming rule of the
// folder picker.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_error.h"
#include "base/os_error.h"

inline constexpr std::string_view kSetupVersion = "0.1.0";
inline constexpr std::uint64_t kInstalledBytes = 19'218'432;  // 18768 KiB

struct SetupEnv {
  std::filesystem::path data_home;    // default folder lives below it
  std::filesystem::path config_home;  // the installer's record
  std::filesystem::path temp_dir;     // $TMPDIR or /tmp
  std::filesystem::path cache_home;   // fallback for a temp folder that cannot run programs
  std::filesystem::path proc_root = "/proc";

  static SetupEnv from_environment();
};

// Free bytes for this user on the file system of `path` (blanks around it ignored), measured on
// its nearest existing ancestor; nothing when that cannot be determined.
std::optional<std::uint64_t> free_disk_space(std::string_view path);
std::filesystem::path default_install_dir(const SetupEnv& env);
// {version, dir, installedVersion, appRunning, installedBytes, freeBytes} for the recorded folder,
// else the default one; with `folder` (the one the page shows after a change) for that folder:
// whether its program runs, its free space, and the installed version when it is the recorded one.
nlohmann::ordered_json setup_info(const SetupEnv& env, const std::optional<std::string>& folder = std::nullopt);
// Where the folder dialog opens: the parent of `current`, else the default folder.
std::filesystem::path pick_start_folder(std::string_view current, const SetupEnv& env);
// A chosen folder named "Quellarc" (any letter case) stays; any other gets "Quellarc" appended.
std::string install_folder_for_choice(const std::filesystem::path& chosen);
// Starts `dir`/orrelin in `dir`, not waited for; the error text is the system's
// "{message} (os error {code})".
AppResult<void> launch_program(const std::string& dir);
