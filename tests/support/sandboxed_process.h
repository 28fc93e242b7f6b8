#pragma once
// A program run the way Flatpak runs Steam games: inside a bubblewrap sandbox whose private home
// is mounted over the user's home, so the process's own paths name other files (or nothing) on
// the host. Killed with the sandbox when the guard ends.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class SandboxedProcess {
 public:
  // Runs `program` (a path as seen inside the sandbox) with `args` and, when given, `argv0` as
  // its name (as Wine is started with the game's path), `private_home` mounted over `home`.
  // Waits until the program runs; `error()` says why not when bubblewrap is missing or cannot
  // build a sandbox on this machine.
  SandboxedProcess(const std::filesystem::path& private_home, const std::filesystem::path& home,
                   const std::filesystem::path& program, std::vector<std::string> args,
                   std::optional<std::string> argv0 = std::nullopt);
  ~SandboxedProcess();
  SandboxedProcess(const SandboxedProcess&) = delete;
  SandboxedProcess& operator=(const SandboxedProcess&) = delete;

  bool running() const { return program_pid_ > 0; }
  const std::string& error() const { return error_; }
  // The program's process id as this system sees it.
  pid_t pid() const { return program_pid_; }

 private:
  pid_t bwrap_pid_ = -1;
  pid_t program_pid_ = -1;
  std::string error_;
};
