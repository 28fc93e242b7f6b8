#pragma once
// The installer's command line (argv elements, case-sensitive):
//   /S silent, /NS no desktop entry, /UPDATE into the recorded folder (keeps the desktop entry as
//   it was), /R start the program afterwards, /ARGS <rest…> the restarted program's arguments,
//   /D=<dir> the target folder: it comes last and is taken verbatim; elements after it are joined
//   with single blanks, so an unquoted shell call with blanks still works.
// The exit codes every caller (the setup program, the updater) relies on.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/app_error.h"

inline constexpr int kInstallOk = 0;
inline constexpr int kInstallCancelled = 1;    // by the user, or a bad command line
inline constexpr int kInstallAborted = 2;      // the program would not close, or another installer runs
inline constexpr int kInstallDamaged = 3;      // the carried archive does not match its hash
inline constexpr int kInstallNotWritable = 4;  // target not writable, write error, disk full

struct InstallerArgs {
  bool silent = false;
  bool no_desktop = false;
  bool update = false;
  bool restart = false;
  std::optional<std::string> dir;
  std::vector<std::string> program_args;
  bool none = true;  // started without any argument: the wizard
};

// The parsed line, or the text of the error line.
AppResult<InstallerArgs> parse_installer_args(const std::vector<std::string>& args);
