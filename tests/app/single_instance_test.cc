/*
 * Exercises the single-instance guard and the data-folder lock, each test in a fresh temporary
 * directory. SingleInstance::acquire returns Primary or Secondary for a name inside a runtime
 * folder. A primary polls listen_fd and calls accept_one to receive the ForwardedStart that a
 * secondary sends with forward, so every handshake test starts the primary side on a thread before
 * the secondary connects. DataFolderLock::acquire returns Owner or Taken for a data folder.
 * claim_data_folder combines that lock with forwarding to the holder's socket and returns a
 * process exit code, while instance_runtime_dir chooses the runtime folder from environment
 * variables.
 */
#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Gives every test its own directory from mkdtemp and removes it with all its contents afterwards,
// so socket and lock files from one test never reach the next.
class Instance : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing six X characters in place, so the template has to be a
    // writable array rather than a string literal.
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
  // The accept runs on its own thread so the secondary can connect and send from the test thread;
  // poll waits at most 5000 ms for the listening socket to become readable, so a lost connection
  // fails the test instead of hanging it.
  std::thread primary([&] {
    pollfd p{first.listen_fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    auto start = first.accept_one();
    ASSERT_TRUE(start);
    received = *start;
  });
  SingleInstance second;
  ASSERT_EQ(*second.acquire(dir_, "app.test"), SingleInstance::Role::Secondary);
  // The arguments contain spaces, non-ASCII text and an empty string, so the comparison below
  // checks that each argument survives forwarding unchanged, in order, including one of zero
  // length.
  ForwardedStart sent{{"--autostart", "datei mit leerzeichen.txt", "ünï", ""}, "/home/x"};
  EXPECT_TRUE(second.forward(sent).has_value());
  // Joining before the comparison ensures the primary thread has finished writing received.
  primary.join();
  EXPECT_EQ(received.args, sent.args);
  EXPECT_EQ(received.cwd, "/home/x");
}

// The first guard's lock ends with its scope, but its socket file stays, as after a crash; the
// next acquire must still become Primary despite the leftover file.
TEST_F(Instance, StaleSocketIsTakenOver) {
  {
    SingleInstance crashed;
    ASSERT_EQ(*crashed.acquire(dir_, "app.test"), SingleInstance::Role::Primary);
  }  // lock released, socket file left behind
  // Confirms that the leftover file really exists, so the test covers a takeover and not just a
  // missing file.
  ASSERT_TRUE(fs::exists(dir_ / "app.test.sock"));
  SingleInstance next;
  EXPECT_EQ(*next.acquire(dir_, "app.test"), SingleInstance::Role::Primary);
}

// A 120-character directory name makes the socket path longer than a Unix socket address can hold,
// so acquire must fail with a readable message.
TEST_F(Instance, OverlongSocketPathIsAnError) {
  SingleInstance s;
  auto r = s.acquire(dir_ / std::string(120, 'd'), "app.test");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().display().find("Socket-Pfad zu lang"), std::string::npos);
}

// With no runtime variable set, instance_runtime_dir falls back to a folder under TMPDIR that it
// creates with mode 0700. It refuses that folder once its mode is widened or it is replaced by a
// symlink, and it returns a set runtime variable as given.
TEST_F(Instance, FallbackFolderMustBeOursAlone) {
  // Both variables are saved first, because the test changes the process-wide environment and puts
  // it back at the end.
  const char* runtime = ::getenv("XDG_RUNTIME_DIR");
  std::string saved_runtime = runtime ? runtime : "";
  const char* tmp = ::getenv("TMPDIR");
  std::string saved_tmp = tmp ? tmp : "";
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", dir_.c_str(), 1);

  auto ok = instance_runtime_dir();
  ASSERT_TRUE(ok);
  struct stat st {};
  ASSERT_EQ(::lstat(ok->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::chmod(ok->c_str(), 0755);
  EXPECT_FALSE(instance_runtime_dir());
  fs::remove_all(*ok);
  fs::create_symlink("/tmp", *ok);  // a planted link is refused
  EXPECT_FALSE(instance_runtime_dir());

  ::setenv("XDG_RUNTIME_DIR", "/run/user/1", 1);
  EXPECT_EQ(*instance_runtime_dir(), fs::path("/run/user/1"));
  // Each variable is restored or removed depending on whether it existed before, so later tests
  // see the environment unchanged.
  runtime ? ::setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
  tmp ? ::setenv("TMPDIR", saved_tmp.c_str(), 1) : ::unsetenv("TMPDIR");
}

// Two starts on one data folder: the database's lock lives there, not in the runtime folder.
class DataFolder : public Instance {
 protected:
  fs::path data() const { return dir_ / "data"; }
  // Creates a named subfolder of the test directory and returns it, giving each simulated start a
  // runtime folder of its own.
  fs::path runtime(const char* name) const {
    fs::create_directories(dir_ / name);
    return dir_ / name;
  }
};

// The lock file must be created with mode 0600. A second lock on the same folder sees Taken, and
// destroying the first lock frees the folder for a third.
TEST_F(DataFolder, OnlyOneHolderUntilItEnds) {
  auto first = std::make_unique<DataFolderLock>();
  ASSERT_EQ(*first->acquire(data(), {}), DataFolderLock::Role::Owner);
  struct stat st {};
  ASSERT_EQ(::stat((data() / "orrelin.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  DataFolderLock second;
  EXPECT_EQ(*second.acquire(data(), {}), DataFolderLock::Role::Taken);
  first.reset();  // as when the holder crashes: the kernel drops the lock
  DataFolderLock third;
  EXPECT_EQ(*third.acquire(data(), {}), DataFolderLock::Role::Owner);
}

// Both starts are Primary, each in its own runtime folder, so only the data-folder lock can detect
// the clash. The owner registers its socket path when it acquires, and claim_data_folder uses that
// path to forward the second start.
TEST_F(DataFolder, TakenStartReachesTheHolderThroughAnotherRuntimeFolder) {
  SingleInstance first_socket;
  ASSERT_EQ(*first_socket.acquire(runtime("run-a"), "app.test"), SingleInstance::Role::Primary);
  DataFolderLock first;
  ASSERT_EQ(*first.acquire(data(), first_socket.socket_path()), DataFolderLock::Role::Owner);

  ForwardedStart received;
  std::thread primary([&] {
    pollfd p{first_socket.listen_fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    auto start = first_socket.accept_one();
    ASSERT_TRUE(start);
    received = *start;
  });
  // The second start owns its own runtime folder, so the socket lock there says nothing.
  SingleInstance second_socket;
  ASSERT_EQ(*second_socket.acquire(runtime("run-b"), "app.test"), SingleInstance::Role::Primary);
  DataFolderLock second;
  const ForwardedStart sent{{"--autostart"}, "/home/x"};
  // Exit code 0: the start was handed to the holder, so this process can end.
  EXPECT_EQ(claim_data_folder(second, data(), second_socket.socket_path(), sent), 0);
  primary.join();
  EXPECT_EQ(received.args, sent.args);
}

// The holder acquired without a socket path, so the second start has nowhere to forward.
// claim_data_folder returns 1 and writes a message to stderr that names the holder's process id,
// which here is the test process itself.
TEST_F(DataFolder, UnreachableHolderEndsTheStart) {
  DataFolderLock first;
  ASSERT_EQ(*first.acquire(data(), {}), DataFolderLock::Role::Owner);  // a holder without socket
  DataFolderLock second;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(claim_data_folder(second, data(), {}, {{}, "/"}), 1);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("läuft bereits mit diesem Datenordner, ist aber nicht erreichbar"), std::string::npos) << said;
  EXPECT_NE(said.find("Prozess " + std::to_string(::getpid())), std::string::npos) << said;
}

// Each case puts something unusable where the data folder or its lock file belongs; a plain
// acquire must fail, and claim_data_folder must return exit code 1.
TEST_F(DataFolder, NoLockNoStart) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> prepare;
  };
  const Case cases[] = {
      {"a folder where the lock file belongs", [](const fs::path& d) { fs::create_directories(d / "orrelin.lock"); }},
      {"a link where the lock file belongs",
       [](const fs::path& d) {
         fs::create_directories(d);
         fs::create_symlink("/dev/null", d / "orrelin.lock");
       }},
      {"a file where the data folder belongs",
       [](const fs::path& d) {
         fs::create_directories(d.parent_path());
         std::ofstream(d) << "x";
       }},
  };
  for (const auto& c : cases) {
    // Removes what the previous case left, so each preparation starts from nothing.
    fs::remove_all(data());
    c.prepare(data());
    DataFolderLock lock;
    EXPECT_FALSE(lock.acquire(data(), {})) << c.what;
    DataFolderLock again;
    EXPECT_EQ(claim_data_folder(again, data(), {}, {}), 1) << c.what;
  }
}

}  // namespace
