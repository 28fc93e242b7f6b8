#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <thread>

namespace {

namespace fs = std::filesystem;

class Instance : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orrelin-si-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(Instance, SecondStartForwardsItsArguments) {
  SingleInstance first;
  ASSERT_EQ(*first.acquire(dir_, "app.test"), SingleInstance::Role::Primary);

  ForwardedStart received;
  std::thread primary([&] {
    pollfd p{first.listen_fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    auto start = first.accept_one();
    ASSERT_TRUE(start);
    received = *start;
  });
  SingleInstance second;
  ASSERT_EQ(*second.acquire(dir_, "app.test"), SingleInstance::Role::Secondary);
  ForwardedStart sent{{"--autostart", "datei mit leerzeichen.txt", "ünï", ""}, "/home/x"};
  EXPECT_TRUE(second.forward(sent).has_value());
  primary.join();
  EXPECT_EQ(received.args, sent.args);
  EXPECT_EQ(received.cwd, "/home/x");
}

TEST_F(Instance, StaleSocketIsTakenOver) {
  {
    SingleInstance crashed;
    ASSERT_EQ(*crashed.acquire(dir_, "app.test"), SingleInstance::Role::Primary);
  }  // lock released, socket file left behind
  ASSERT_TRUE(fs::exists(dir_ / "app.test.sock"));
  SingleInstance next;
  EXPECT_EQ(*next.acquire(dir_, "app.test"), SingleInstance::Role::Primary);
}

TEST_F(Instance, OverlongSocketPathIsAnError) {
  SingleInstance s;
  auto r = s.acquire(dir_ / std::string(120, 'd'), "app.test");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("Socket-Pfad zu lang"), std::string::npos);
}

TEST_F(Instance, FallbackFolderMustBeOursAlone) {
  const char* runtime = ::getenv("XDG_RUNTIME_DIR");
  std::string saved_runtime = runtime ? runtime : "";
  const char* tmp = ::getenv("TMPDIR");
  std::string saved_tmp = tmp ? tmp : "";
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", dir_.c_str(), 1);

  auto ok = instance_runtime_dir();
  ASSERT_TRUE(ok);
  struct stat st{};
  ASSERT_EQ(::lstat(ok->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::chmod(ok->c_str(), 0755);
  EXPECT_FALSE(instance_runtime_dir());
  fs::remove_all(*ok);
  fs::create_symlink("/tmp", *ok);  // a planted link is refused
  EXPECT_FALSE(instance_runtime_dir());

  ::setenv("XDG_RUNTIME_DIR", "/run/user/1", 1);
  EXPECT_EQ(*instance_runtime_dir(), fs::path("/run/user/1"));
  runtime ? ::setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
  tmp ? ::setenv("TMPDIR", saved_tmp.c_str(), 1) : ::unsetenv("TMPDIR");
}

}  // namespace
