/*
 * Starts bubblewrap with posix_spawn, then polls /proc until a child of bubblewrap running the
 * requested executable appears, and keeps both process ids. The destructor kills the program and
 * reaps bubblewrap. Each failure on the way leaves its reason in error_ and the program id at -1,
 * so running() is false.
 */
#include "support/sandboxed_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The child of `parent` whose exe link shows `program`.
pid_t find_program(pid_t parent, const fs::path& program) {
  // Scans every all-digit /proc entry. The parent id is read after the last ')' of stat, because
  // the command name inside the parentheses may itself hold spaces or parentheses.
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    pid_t ppid = 0;
    if (sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2 || ppid != parent) continue;
    std::error_code ec;
    // For processes it may not inspect, or that have just ended, read_symlink fails quietly
    // through ec, and the empty path it returns does not match the program.
    if (fs::read_symlink(entry.path() / "exe", ec) == program) return static_cast<pid_t>(std::stol(name));
  }
  return -1;
}

}  // namespace

SandboxedProcess::SandboxedProcess(const fs::path& private_home, const fs::path& home, const fs::path& program,
                                   std::vector<std::string> args, std::optional<std::string> argv0) {
  const std::string bwrap = "/usr/bin/bwrap";
  if (access(bwrap.c_str(), X_OK) != 0) {
    error_ = "bubblewrap is not installed";
    return;
  }
  // Binds the whole host root with its devices, then private_home over home, so only the home
  // differs from the host; --die-with-parent ties the sandbox to this test process.
  std::vector<std::string> words = {bwrap,         "--dev-bind",        "/", "/", "--bind", private_home.string(),
                                    home.string(), "--die-with-parent", "--"};
  if (argv0) {
    // bash replaces itself with the program under that name, keeping its process id.
    for (const char* w : {"/bin/bash", "-c", "exec -a \"$0\" \"$@\""}) words.emplace_back(w);
    words.push_back(*argv0);
  }
  words.push_back(program.string());
  for (auto& a : args) words.push_back(std::move(a));
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The spawned process gets /dev/null as stderr, so bubblewrap's and the program's error text
  // stay out of the test output.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&bwrap_pid_, bwrap.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    bwrap_pid_ = -1;
    error_ = "bubblewrap could not be started";
    return;
  }
  // Polls up to 100 times at 50 ms, about 5 s. If bubblewrap exits first, it could not build the
  // sandbox, and it is reaped here so no zombie stays.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(bwrap_pid_, nullptr, WNOHANG) == bwrap_pid_) {
      bwrap_pid_ = -1;
      error_ = "bubblewrap cannot build a sandbox here";
      return;
    }
    // With argv0 the child first shows bash as its exe, so the match succeeds only after bash has
    // exec'd the program under the same id.
    program_pid_ = find_program(bwrap_pid_, program);
    if (program_pid_ > 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  error_ = "the sandboxed program did not start";
}

SandboxedProcess::~SandboxedProcess() {
  // bwrap_pid_ is -1 only when spawning failed or bubblewrap exited during start; after a start
  // that timed out it is still set, and bubblewrap is reaped below.
  if (bwrap_pid_ <= 0) return;
  // bubblewrap reaps the program and ends with it; should it not, the sandbox dies with it
  // (--die-with-parent).
  if (program_pid_ > 0) kill(program_pid_, SIGKILL);
  // Gives bubblewrap up to 100 × 20 ms, about 2 s, to exit by itself before it is killed and
  // waited for without WNOHANG.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(bwrap_pid_, nullptr, WNOHANG) == bwrap_pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(bwrap_pid_, SIGKILL);
  waitpid(bwrap_pid_, nullptr, 0);
}
