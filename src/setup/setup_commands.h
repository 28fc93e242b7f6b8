#pragma once
// The setup page's six commands: "setup_info", "disk_space", "pick_folder", "install",
// "launch" and "open_classic". "pick_folder" and "install" run on a worker and answer when done;
// the others answer at once. "setup_info" takes an optional `dir`: the running check asks about
// one folder, so a folder picked with "Ändern" is asked about again.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "commands/dispatcher.h"
#include "setup/setup_info.h"

struct SetupServices {
  SetupEnv env;
  std::span<const unsigned char> carried;  // the carried installer
  // The folder dialog opened in `start`; nothing when cancelled. Blocks: called on a worker.
  std::function<std::optional<std::filesystem::path>(const std::filesystem::path& start)> pick_folder;
  std::function<void(std::function<void()>)> run_blocking;
  // Ends the program with exit code 0 (after the reply went out).
  std::function<void()> exit_app;
};

// False when the name is none of the six; the request is then left unanswered.
bool invoke_setup_command(CommandRequest& request, const SetupServices& services);
