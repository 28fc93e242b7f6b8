/*
 * Builds the installer's command line, starts the installer as a detached child that keeps only
 * the folder lock's descriptor beyond the standard streams, and replaces the running process with
 * a fresh start of the program. installer_arguments feeds start_installer, and restart_self
 * returns only when that replacement fails.
 */
#include "update/installer_launch.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "base/subprocess.h"

namespace {

// Builds a null-terminated argv for execv. The pointers point into `first` and `args`, so both
// must outlive every use of the result.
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

AppResult<pid_t> start_installer(const std::filesystem::path& installer, const std::vector<std::string>& args,
                                 const FolderLock& folder) {
  std::vector<int> keep;
  // A negative descriptor means the lock holds none, so nothing extra is passed on.
  if (folder.fd() >= 0) keep.push_back(folder.fd());
  auto child = ChildProcess::spawn({.program = installer,
                                    .args = args,
                                    .out = ChildStream::Inherit,
                                    .err = ChildStream::Inherit,
                                    .keep_fds = keep,
                                    .detach = true});
  if (!child) return io_error(fmt::format("could not start {}: {}", installer.string(), child.error().display()));
  return child->pid();
}

std::string restart_self(const std::filesystem::path& exe, const std::vector<std::string>& args) {
  // The calling worker's blocked signals would outlive the exec.
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
  const std::string name = "orrelin";
  auto argv = argv_of(name, args);
  ::execv(exe.c_str(), argv.data());
  // Reached only when execv failed, and errno still holds the reason it set.
  return fmt::format("could not start {} again: {}", exe.string(), std::strerror(errno));
}
