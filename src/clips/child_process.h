#pragma once
// External programs (ffmpeg) started without a shell, with the pipes the caller asks for. Other
// standard streams go to /dev/null; no other descriptor is inherited.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/app_error.h"

struct ChildPipes {
  bool in = false;   // a pipe to the child's standard input
  bool out = false;  // its standard output
  bool err = false;  // its standard error
};

// A started child. The caller owns the pipe ends it asked for (-1 otherwise) and must reap the
// child with try_wait or wait.
class ChildProcess {
 public:
  static AppResult<ChildProcess> spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
                                       ChildPipes pipes);
  ChildProcess() = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Closes the pipe ends still held; a child still running is left alone.
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // The wait status once ended; nothing while it runs. An error when it cannot be asked.
  AppResult<std::optional<int>> try_wait();
  // Waits for the end; its wait status.
  AppResult<int> wait();
  // SIGKILL; an ended child is no error.
  void kill();
  // Takes a pipe end out (the caller closes it).
  int take_stdin() { return std::exchange(in_, -1); }
  int take_stdout() { return std::exchange(out_, -1); }
  int take_stderr() { return std::exchange(err_, -1); }

 private:
  pid_t pid_ = -1;
  bool reaped_ = true;
  int last_status_ = 0;
  int in_ = -1, out_ = -1, err_ = -1;
};

// "exit code: 1", "exit code: 0xc0000005" (top bit set), or "signal: 9".
std::string describe_exit_status(int wait_status);
// The exit code of a normal end, nothing for a signal.
std::optional<int> exit_code_of(int wait_status);

struct FinishedProcess {
  int status = 0;  // wait status
  bool timed_out = false;
  std::string out, err;
};
// Runs a program to its end, reading the asked pipes meanwhile; past `limit` it is killed
// (timed_out). An error when it cannot be started.
AppResult<FinishedProcess> run_to_end(const std::filesystem::path& program, const std::vector<std::string>& args,
                                      ChildPipes capture, std::optional<std::chrono::milliseconds> limit = std::nullopt);

// The system's text for an errno: "<strerror> (os error N)".
std::string os_error_text(int err);
