/*
 * Starts programs through posix_spawn, with each standard stream piped, sent to /dev/null or left
 * as the parent's. ChildProcess owns the child's pid and the parent's pipe ends; try_wait and wait
 * reap the child and keep its status, so a later wait returns that status without waiting again.
 * run_to_end spawns a child, drains its output pipes with poll until both close or a deadline
 * passes, then waits for it and kills it on timeout.
 */
#include "base/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "base/os_error.h"

extern char** environ;

namespace {

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The moved-from object gets pid -1 and counts as reaped, so its kill does nothing and its wait
// reports ECHILD.
ChildProcess::ChildProcess(ChildProcess&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      reaped_(std::exchange(o.reaped_, true)),
      last_status_(o.last_status_),
      in_(std::exchange(o.in_, -1)),
      out_(std::exchange(o.out_, -1)),
      err_(std::exchange(o.err_, -1)) {}

// Only this object's pipe ends are closed before it takes the other's; a child it held is neither
// waited for nor killed.
ChildProcess& ChildProcess::operator=(ChildProcess&& o) noexcept {
  if (this != &o) {
    close_fd(in_);
    close_fd(out_);
    close_fd(err_);
    pid_ = std::exchange(o.pid_, -1);
    reaped_ = std::exchange(o.reaped_, true);
    last_status_ = o.last_status_;
    in_ = std::exchange(o.in_, -1);
    out_ = std::exchange(o.out_, -1);
    err_ = std::exchange(o.err_, -1);
  }
  return *this;
}

// Closes the pipe ends only; the child is neither waited for nor killed here.
ChildProcess::~ChildProcess() {
  close_fd(in_);
  close_fd(out_);
  close_fd(err_);
}

AppResult<ChildProcess> ChildProcess::spawn(const SubprocessOptions& o) {
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  // Copies of the kept descriptors above every number the child's get, so no dup2 below
  // overwrites one before it is copied; closed in the child by closefrom.
  const int first_closed = STDERR_FILENO + 1 + static_cast<int>(o.keep_fds.size());
  std::vector<int> kept;
  auto close_all = [&] {
    for (int* p : {in, out, err}) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
    for (int& fd : kept) close_fd(fd);
  };
  // Closes every pipe end and kept copy opened so far and returns the system's text for the error
  // number.
  auto fail = [&](int e) {
    close_all();
    return message_error(os_error_text(e));
  };
  // With O_CLOEXEC the parent's pipe ends do not pass into this child or into any other; the dup2
  // onto 0, 1 or 2 in the child gives a copy without that flag.
  if ((o.in == ChildStream::Pipe && ::pipe2(in, O_CLOEXEC) != 0) ||
      (o.out == ChildStream::Pipe && ::pipe2(out, O_CLOEXEC) != 0) ||
      (o.err == ChildStream::Pipe && ::pipe2(err, O_CLOEXEC) != 0))
    return fail(errno);
  for (int fd : o.keep_fds) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, first_closed);
    if (copy < 0) return fail(errno);
    kept.push_back(copy);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // For Pipe the child's end is duplicated onto the stream, and for Null /dev/null is opened
  // there; any other value adds no action, so the child keeps the parent's descriptor of that
  // number.
  auto stream = [&](ChildStream how, int pipe_end, int target, int null_flags) {
    if (how == ChildStream::Pipe)
      posix_spawn_file_actions_adddup2(&actions, pipe_end, target);
    else if (how == ChildStream::Null)
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null", null_flags, 0);
  };
  stream(o.in, in[0], STDIN_FILENO, O_RDONLY);
  stream(o.out, out[1], STDOUT_FILENO, O_WRONLY);
  stream(o.err, err[1], STDERR_FILENO, O_WRONLY);
  // Kept descriptor i becomes 3 + i in the child: with two kept, the copies (5 and up) land on 3
  // and 4, and closefrom(5) then closes the copies and everything above.
  for (size_t i = 0; i < kept.size(); ++i)
    posix_spawn_file_actions_adddup2(&actions, kept[i], STDERR_FILENO + 1 + static_cast<int>(i));
  if (!o.working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, o.working_dir.c_str());
  posix_spawn_file_actions_addclosefrom_np(&actions, first_closed);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with no blocked signals and every signal at its default action, whatever this
  // process blocks or ignores; detach also puts the child in a new session.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | (o.detach ? POSIX_SPAWN_SETSID : 0));

  const std::string program = o.program.string();
  std::vector<std::string> owned;
  // argv[0] is argv0 when one is given, otherwise the program path.
  owned.push_back(o.argv0.empty() ? program : o.argv0);
  owned.insert(owned.end(), o.args.begin(), o.args.end());
  std::vector<char*> argv;
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_owned;
  std::vector<char*> envp;
  // A given environment replaces the whole environment; without one, the child gets this process's
  // environ.
  if (o.env) {
    env_owned = *o.env;
    for (auto& e : env_owned) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  pid_t pid = -1;
  // posix_spawn takes the path as given, without a PATH search, and returns an error number
  // instead of setting errno.
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), o.env ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(rc);
  ChildProcess child;
  child.pid_ = pid;
  child.reaped_ = false;
  // The parent closes the child's ends, so reading out_ or err_ reaches end-of-file once every
  // holder on the child's side has closed its end.
  close_fd(in[0]);
  close_fd(out[1]);
  close_fd(err[1]);
  for (int& fd : kept) close_fd(fd);
  child.in_ = in[1];
  child.out_ = out[0];
  child.err_ = err[0];
  return child;
}

// Does not block: an empty optional while the child runs; a reaped status is kept for wait.
AppResult<std::optional<int>> ChildProcess::try_wait() {
  if (pid_ < 0) return message_error(os_error_text(ECHILD));
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == 0) return std::optional<int>();
  if (r < 0) return message_error(os_error_text(errno));
  reaped_ = true;
  last_status_ = status;
  return std::optional<int>(status);
}

// Returns the kept status once reaped, since a reaped pid cannot be waited for again; an
// interrupted waitpid is retried.
AppResult<int> ChildProcess::wait() {
  if (pid_ < 0) return message_error(os_error_text(ECHILD));
  if (reaped_) return last_status_;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return message_error(os_error_text(errno));
  }
  reaped_ = true;
  last_status_ = status;
  return status;
}

// Only before reaping, since after that the pid number may belong to another process.
void ChildProcess::kill() {
  if (pid_ > 0 && !reaped_) ::kill(pid_, SIGKILL);
}

std::optional<int> exit_code_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  return std::nullopt;
}

// A child killed by SIGKILL gives "signal: 9"; a child that exited with 3 gives "exit code: 3".
std::string describe_exit_status(int wait_status) {
  if (WIFSIGNALED(wait_status)) return fmt::format("signal: {}", WTERMSIG(wait_status));
  const auto code = static_cast<uint32_t>(WEXITSTATUS(wait_status));
  if (code & 0x80000000u) return fmt::format("exit code: 0x{:x}", code);
  return fmt::format("exit code: {}", code);
}

AppResult<SubprocessResult> run_to_end(SubprocessOptions options, std::optional<std::chrono::milliseconds> limit) {
  // A stdin pipe would be left unwritten, so the child reads from /dev/null and meets end-of-file
  // at once.
  if (options.in == ChildStream::Pipe) options.in = ChildStream::Null;
  auto child = ChildProcess::spawn(options);
  if (!child) return std::unexpected(child.error());
  SubprocessResult done;
  int out = child->take_stdout(), err = child->take_stderr();
  // -1 means no limit; for example, a limit of 2000 ms at now 10000 gives a deadline of 12000.
  const int64_t deadline = limit ? now_ms() + limit->count() : -1;
  char buf[8192];
  while (out >= 0 || err >= 0) {
    pollfd fds[2];
    int n = 0;
    if (out >= 0) fds[n++] = {out, POLLIN, 0};
    if (err >= 0) fds[n++] = {err, POLLIN, 0};
    int wait_ms = -1;
    if (deadline >= 0) {
      // poll waits at most the time that remains (10 ms at now 11990); when none remains, the run
      // counts as timed out before it polls.
      wait_ms = static_cast<int>(std::max<int64_t>(0, deadline - now_ms()));
      if (wait_ms == 0) {
        done.timed_out = true;
        break;
      }
    }
    // An interrupted poll is retried; any other poll error stops reading.
    if (::poll(fds, n, wait_ms) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      // POLLHUP and POLLERR are read too, so the end-of-file that follows is seen and the
      // descriptor is closed.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      std::string& sink = fds[i].fd == out ? done.out : done.err;
      int& fd = fds[i].fd == out ? out : err;
      // A read of 0, or a failure other than EINTR, closes that stream and ends its polling.
      if (got > 0)
        sink.append(buf, static_cast<size_t>(got));
      else if (got == 0 || errno != EINTR)
        close_fd(fd);
    }
  }
  close_fd(out);
  close_fd(err);
  // Without pipes (or after they closed) the end may still take its time.
  while (!done.timed_out) {
    auto ended = child->try_wait();
    // Stops once the child has ended or the wait failed; otherwise it checks again every 5 ms
    // until the deadline.
    if (!ended || *ended) break;
    if (deadline >= 0 && now_ms() >= deadline) {
      done.timed_out = true;
      break;
    }
    ::usleep(5000);
  }
  // On timeout SIGKILL ends the child, and wait then reaps it, or returns the status that try_wait
  // already kept.
  if (done.timed_out) child->kill();
  auto status = child->wait();
  if (!status) return std::unexpected(status.error());
  done.status = *status;
  return done;
}
