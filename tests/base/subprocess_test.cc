#include "base/subprocess.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/os_error.h"
#include "support/temp_dir.h"

namespace {

using std::chrono::milliseconds;

// A pipe of ours as a test would leak it: no close-on-exec flag on either end.
struct LeakyPipe {
  int fd[2] = {-1, -1};
  LeakyPipe() { EXPECT_EQ(::pipe(fd), 0); }
  ~LeakyPipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
};

AppResult<SubprocessResult> shell(const std::string& script, SubprocessOptions o = {}) {
  o.program = "/bin/sh";
  o.args = {"-c", script};
  o.out = ChildStream::Pipe;
  return run_to_end(std::move(o), milliseconds(10'000));
}

TEST(Subprocess, ExitStatusTextsAndTimeLimitedRuns) {
  auto ok = run_to_end({.program = "/bin/sh",
                        .args = {"-c", "echo out; echo err >&2; exit 3"},
                        .out = ChildStream::Pipe,
                        .err = ChildStream::Pipe});
  ASSERT_TRUE(ok);
  EXPECT_EQ(describe_exit_status(ok->status), "exit code: 3");
  EXPECT_EQ(exit_code_of(ok->status), 3);
  EXPECT_EQ(ok->out, "out\n");
  EXPECT_EQ(ok->err, "err\n");
  // A hanging run is killed at its limit.
  const auto start = std::chrono::steady_clock::now();
  auto hung = run_to_end({.program = "/bin/sleep", .args = {"30"}}, milliseconds(200));
  ASSERT_TRUE(hung);
  EXPECT_TRUE(hung->timed_out);
  EXPECT_EQ(describe_exit_status(hung->status), "signal: 9");
  EXPECT_EQ(exit_code_of(hung->status), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(Subprocess, WhatCannotStartSaysWhy) {
  TempDir t;
  write_file(t / "plain.txt", "not a program");
  struct Case {
    SubprocessOptions options;
    int error;
  };
  const Case cases[] = {
      {{.program = "/no/such/program"}, ENOENT},
      {{.program = t / "plain.txt"}, EACCES},
      {{.program = "/bin/true", .working_dir = t / "missing"}, ENOENT},
  };
  for (const auto& c : cases) {
    auto child = ChildProcess::spawn(c.options);
    ASSERT_FALSE(child) << c.options.program;
    EXPECT_EQ(child.error().display(), os_error_text(c.error)) << c.options.program;
    EXPECT_FALSE(run_to_end(c.options));
  }
}

TEST(Subprocess, OnlyTheAskedDescriptorsReachTheChild) {
  LeakyPipe leaked;
  LeakyPipe kept;
  // Every descriptor above the standard streams that is open in the shell (`[` opens none).
  const std::string probe = "i=3; while [ $i -lt 1024 ]; do [ -e /proc/$$/fd/$i ] && printf '%s ' $i; i=$((i+1)); done";
  ASSERT_LT(leaked.fd[1], 1024);
  auto plain = shell(probe);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->out, "");  // nothing beyond the standard streams, the leaked pipe neither
  // A kept descriptor arrives as 3 and is writable there; the leaked ones still do not.
  auto with_kept = shell(probe + "; echo through >&3", {.keep_fds = {kept.fd[1]}});
  ASSERT_TRUE(with_kept);
  EXPECT_EQ(with_kept->out, "3 ");
  ::close(kept.fd[1]);
  kept.fd[1] = -1;
  char buf[32] = {};
  EXPECT_EQ(::read(kept.fd[0], buf, sizeof buf), 8);
  EXPECT_STREQ(buf, "through\n");
}

TEST(Subprocess, StreamsFolderEnvironmentAndSession) {
  TempDir t;
  // stdin is /dev/null unless given; stderr too.
  auto streams = shell("readlink /proc/$$/fd/0; readlink /proc/$$/fd/2");
  ASSERT_TRUE(streams);
  EXPECT_EQ(streams->out, "/dev/null\n/dev/null\n");
  auto inherited = shell("readlink /proc/$$/fd/0", {.in = ChildStream::Inherit});
  ASSERT_TRUE(inherited);
  char ours[256] = {};
  ASSERT_GT(::readlink("/proc/self/fd/0", ours, sizeof ours - 1), 0);
  EXPECT_EQ(inherited->out, std::string(ours) + "\n");

  // A pipe to stdin: what we write is what it reads.
  auto child =
      ChildProcess::spawn({.program = "/bin/sh", .args = {"-c", "read line; exit ${#line}"}, .in = ChildStream::Pipe});
  ASSERT_TRUE(child);
  const int in = child->take_stdin();
  ASSERT_EQ(::write(in, "12345\n", 6), 6);
  ::close(in);
  auto status = child->wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(exit_code_of(*status), 5);

  auto folder = shell("pwd", {.working_dir = t.path()});
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->out, t.path().string() + "\n");
  auto env = shell("echo \"$ONLY|$HOME\"", {.env = std::vector<std::string>{"ONLY=this"}});
  ASSERT_TRUE(env);
  EXPECT_EQ(env->out, "this|\n");
  auto named = shell("echo \"$0\"", {.argv0 = "orrelin"});
  ASSERT_TRUE(named);
  EXPECT_EQ(named->out, "orrelin\n");

  // Detached: a session of its own (its session id is its pid); else ours.
  const std::string session = "set -- $(cat /proc/$$/stat); [ \"$6\" = \"$$\" ] && echo own || echo ours";
  auto detached = shell(session, {.detach = true});
  ASSERT_TRUE(detached);
  EXPECT_EQ(detached->out, "own\n");
  auto attached = shell(session);
  ASSERT_TRUE(attached);
  EXPECT_EQ(attached->out, "ours\n");
}

}  // namespace
