#pragma once
// Starting the downloaded installer, and the program's way back when that fails after the
// orderly shutdown has already run.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "base/app_error.h"
#include "base/private_folder.h"

// The installer's command line after its path: quiet update into the recorded folder, then
// start the program again with its own arguments: "/S" "/UPDATE" "/R" "/ARGS" args…
std::vector<std::string> installer_arguments(const std::vector<std::string>& program_args);

// Starts `installer` with `args` in a session of its own (it outlives us), stdin from /dev/null,
// no inherited descriptor beyond stdout, stderr and the lock on its folder (as descriptor 3, so
// that the folder counts as in use until it ends), default signal handling. Not waited for.
AppResult<pid_t> start_installer(const std::filesystem::path& installer, const std::vector<std::string>& args,
                                 const FolderLock& folder);

// Replaces this process with `exe` started as "orrelin" with `args`. Returns only when that
// fails, with the reason.
std::string restart_self(const std::filesystem::path& exe, const std::vector<std::string>& args);
