#include "installer/running_program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "support/temp_dir.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

// Copies of a real program named orrelin in folders of their own, started for real: the
// installer must tell them apart by folder, as it would an installed copy from a build.
struct Copies {
  TempDir t;
  std::vector<pid_t> started;

  fs::path copy(const std::string& folder) {
    fs::create_directories(t / folder);
    const fs::path exe = t / folder / "orrelin";
    fs::copy_file("/bin/sleep", exe);
    fs::permissions(exe, fs::perms(0755));
    return exe;
  }
  pid_t start(const fs::path& exe) {
    const std::string path = exe.string();
    char seconds[] = "60";
    char* argv[] = {const_cast<char*>(path.c_str()), seconds, nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0) << path;
    started.push_back(pid);
    // Until the child has executed the copy, its exe link still names this test program.
    for (int i = 0; i < 500 && fs::read_symlink("/proc/" + std::to_string(pid) + "/exe").filename() != "orrelin"; ++i)
      ::usleep(2000);
    return pid;
  }
  bool alive(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }
  ~Copies() {
    for (pid_t pid : started) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

bool has(const std::vector<pid_t>& pids, pid_t pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); }

}  // namespace

TEST(RunningProgram, FindsAndEndsOnlyTheTargetFoldersProgram) {
  Copies c;
  const pid_t other = c.start(c.copy("a"));
  const pid_t target = c.start(c.copy("b"));
  // The folder as the installer is given it: with a detour through a link.
  fs::create_directory_symlink(c.t / "b", c.t / "link-to-b");
  const fs::path program = c.t / "link-to-b/orrelin";

  const auto found = running_programs("/proc", program);
  EXPECT_EQ(found, std::vector<pid_t>{target});
  EXPECT_FALSE(has(running_programs("/proc", c.t / "nowhere/orrelin"), other));

  EXPECT_TRUE(stop_running_programs("/proc", program, std::chrono::seconds(10)));
  int status = 0;
  ASSERT_EQ(::waitpid(target, &status, 0), target);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_TRUE(c.alive(other));
  EXPECT_EQ(running_programs("/proc", c.t / "a/orrelin"), std::vector<pid_t>{other});
}

TEST(RunningProgram, StillFindsTheProgramWhoseFileAnUpdateReplaced) {
  Copies c;
  const fs::path exe = c.copy("Quellarc");
  const pid_t old = c.start(exe);
  // What an install does: the new file beside the old one, renamed over it.
  fs::copy_file("/bin/sleep", c.t / "Quellarc/.orrelin.new");
  fs::rename(c.t / "Quellarc/.orrelin.new", exe);
  ASSERT_EQ(fs::read_symlink("/proc/" + std::to_string(old) + "/exe").string(), exe.string() + " (deleted)");

  EXPECT_EQ(running_programs("/proc", exe), std::vector<pid_t>{old});
  EXPECT_TRUE(stop_running_programs("/proc", exe, std::chrono::seconds(10)));
  ::waitpid(old, nullptr, 0);
}
