#include "update/installer_launch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

extern char** environ;

namespace {

std::vector<char*> argv_of(const std::string& first, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(first.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

std::vector<std::string> installer_arguments(const std::vector<std::string>& program_args) {
  std::vector<std::string> args = {"/S", "/UPDATE", "/R", "/ARGS"};
  args.insert(args.end(), program_args.begin(), program_args.end());
  return args;
}

std::expected<pid_t, std::string> start_installer(const std::filesystem::path& installer,
                                                  const std::vector<std::string>& args) {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_init(&actions);

  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  const std::string path = installer.string();
  auto argv = argv_of(path, args);
  pid_t pid = 0;
  const int err = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (err != 0) return std::unexpected(fmt::format("could not start {}: {}", path, std::strerror(err)));
  return pid;
}

std::string restart_self(const std::filesystem::path& exe, const std::vector<std::string>& args) {
  // The calling worker's blocked signals would outlive the exec.
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
  const std::string name = "orrelin";
  auto argv = argv_of(name, args);
  ::execv(exe.c_str(), argv.data());
  return fmt::format("could not start {} again: {}", exe.string(), std::strerror(errno));
}
