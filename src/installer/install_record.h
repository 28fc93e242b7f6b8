#pragma once
// What the installer recorded about the installation, in
// $XDG_CONFIG_HOME/Quellarc/install.json: the install folder and version the setup program
// reads, and what the installer wrote, so that uninstalling removes exactly that. A member of
// the wrong type counts as absent. A path that is not UTF-8 is stored as a file URI
// ("file:///home/u/Schreibtisch%FC/…") and read back as the path it names.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/app_error.h"

struct InstallRecord {
  std::optional<std::string> install_dir;
  std::optional<std::string> display_version;
  bool desktop_shortcut = true;
  std::vector<std::string> files;  // relative to install_dir
  std::optional<std::string> menu_entry;
  std::optional<std::string> desktop_entry;
};

std::filesystem::path install_record_path(const std::filesystem::path& config_home);
// Nothing when the file is missing; an error (the reason) when it cannot be read or is not a
// JSON object: a folder in its place, no permission, broken text.
AppResult<std::optional<InstallRecord>> read_install_record(const std::filesystem::path& file);
// Written to a temporary file beside it, flushed and renamed over the old one. A file name or
// version that is not UTF-8 is refused, and so is a path that cannot be a URI (not absolute).
AppResult<void> write_install_record(const std::filesystem::path& file, const InstallRecord& record);
