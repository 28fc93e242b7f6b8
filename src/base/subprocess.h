#pragma once
// The one way to start another program: argv without a shell, and only the descriptors asked for.
// Standard streams are /dev/null unless given; every other descriptor of ours is closed in the
// child, whatever its close-on-exec flag; signal mask and dispositions are the defaults again
// (we ignore SIGPIPE and block signals on workers).
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/app_error.h"

enum class ChildStream {
  Null,     // /dev/null
  Inherit,  // ours
  Pipe,     // a pipe whose other end the caller takes from the ChildProcess
};

struct SubprocessOptions {
  std::filesystem::path program{};  // run as given: no PATH search
  std::vector<std::string> args{};  // after argv[0]
  std::string argv0{};              // empty: the program path
  // "NAME=value" entries; nothing: our environment.
  std::optional<std::vector<std::string>> env{};
  std::filesystem::path working_dir{};  // empty: ours
  ChildStream in = ChildStream::Null;
  ChildStream out = ChildStream::Null;
  ChildStream err = ChildStream::Null;
  // Descriptors the child keeps, as 3, 4, … in this order.
  std::vector<int> keep_fds{};
  // A session of its own, so it outlives us and our terminal; the caller does not wait for it.
  bool detach = false;
};

// A started child. The caller owns the pipe ends it asked for (-1 otherwise) and reaps the child
// with try_wait or wait unless it was detached.
class ChildProcess {
 public:
  // Fails with the system's text ("No such file or directory (os error 2)") when the program
  // cannot be started: missing, not executable, or a working folder that is not there.
  static AppResult<ChildProcess> spawn(const SubprocessOptions& options);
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

struct SubprocessResult {
  int status = 0;  // wait status
  bool timed_out = false;
  std::string out, err;  // what the piped streams wrote
};
// Runs a program to its end, reading the streams given as Pipe meanwhile (stdin is never a pipe
// here: Pipe counts as Null); past `limit` it is killed (timed_out). An error when it cannot be
// started.
AppResult<SubprocessResult> run_to_end(SubprocessOptions options,
                                       std::optional<std::chrono::milliseconds> limit = std::nullopt);
