#pragma once
// Installing the carried archive into a folder, and removing an installation again.
//
// Install, in order: check the folder (absolute, UTF-8, no control character, no `"`); take the
// installers' lock (a second installer ends with "aborted"); end the program of this user that
// runs from the target folder (running_program.h); write every file into a fresh folder
// (mkdtemp) inside the target and rename each into place, so that a failure leaves the old
// version working; write the menu entry and, when wanted, the desktop entry; record the
// installation; with `restart`, start the program in a session of its own. Uninstall removes exactly what the record
// lists and the record itself.
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/app_error.h"
#include "installer/payload_archive.h"

struct InstallPlan {
  std::string dir;  // as given: checked, never trimmed
  bool desktop_entry = true;
  bool restart = false;
  std::vector<std::string> program_args;
};

struct InstallEnv {
  std::filesystem::path home;
  std::filesystem::path data_home;
  std::filesystem::path config_home;
  // Where the desktop entry goes; empty: home/Desktop; the home folder itself: no desktop entry.
  std::filesystem::path desktop_dir;
  std::optional<std::filesystem::path> runtime_dir;  // holds the installers' lock
  std::filesystem::path proc_root = "/proc";
  std::chrono::milliseconds stop_wait{10'000};
  std::string version;
  // Progress for the wizard: a short German stage text.
  std::function<void(const std::string&)> stage;

  static InstallEnv from_environment(std::string version);
};

struct InstallOutcome {
  int code = 0;         // the installer's exit code (installer_args.h)
  std::string message;  // the one error line; empty on success
  // What went wrong without undoing the install: once the files are in place the install counts
  // as done, also when its record or the restart fails, or the old record was unreadable.
  std::vector<std::string> warnings;
};

// The folder text when it may be installed to, else the reason.
AppResult<std::filesystem::path> checked_target(const std::string& dir);

// Ends every way with an outcome: an exception of any step (a stage report included) fails the
// install while the old version is whole (kInstallNotWritable), and is a warning afterwards.
InstallOutcome install_archive(const std::vector<ArchiveEntry>& files, const InstallPlan& plan, const InstallEnv& env);
InstallOutcome uninstall(const InstallEnv& env);

// Starts `dir`/orrelin with `args` in that folder, in a session of its own (it outlives us), stdin
// from /dev/null. Not waited for.
AppResult<pid_t> start_installed_program(const std::filesystem::path& dir, const std::vector<std::string>& args);

// The folder recorded by the last installation, when there is one (an unreadable record counts
// as none).
std::optional<std::string> recorded_install_dir(const InstallEnv& env);
bool recorded_desktop_entry(const InstallEnv& env);
