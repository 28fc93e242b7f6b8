// The presence thread's wait against real socket folders: every way a Discord socket can appear
// or be replaced is reported, also when it happened before the wait began (the thread was busy
// connecting, sending or connected), and once; other names are not.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <functional>
#include <thread>

#include "discord/ipc_socket.h"
#include "discord/presence_wait.h"
#include "support/fake_discord_server.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Binds a listening Unix stream socket at the path and returns it, so the socket file exists as
// long as the descriptor is kept. The zeroed address and a copy limit one byte short of sun_path
// keep the path terminated, and a longer path is cut. Failures are only EXPECTed, so a case goes
// on with whatever descriptor it got.
UniqueFd listen_at(const fs::path& path) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
  EXPECT_EQ(::listen(fd.get(), 4), 0);
  return fd;
}

// Each case makes its change after the wait is built but before any call, then checks three calls
// in order. A zero-timeout call with the second PresenceWatch field false times out. A watching
// call then reports the change within 5000 ms, or times out after 100 ms for names that are not
// reported. A repeat watching call times out after 50 ms, which shows the change is reported once.
TEST(PresenceWait, ReportsEveryChangeOfASocketNameOnceEvenWhenMadeBeforeTheWait) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& dir, std::vector<UniqueFd>& keep)> change;
    bool reported;
  };
  const Case cases[] = {
      {"a new Discord removes the left file and binds the same path",
       [](const fs::path& dir, auto& keep) {
         fs::remove(dir / "discord-ipc-0");
         keep.push_back(listen_at(dir / "discord-ipc-0"));
       },
       true},
      {"a socket on another number",
       [](const fs::path& dir, auto& keep) { keep.push_back(listen_at(dir / "discord-ipc-4")); }, true},
      {"a socket renamed into place",
       [](const fs::path& dir, auto& keep) {
         keep.push_back(listen_at(dir / "binding"));
         fs::rename(dir / "binding", dir / "discord-ipc-1");
       },
       true},
      {"the left file's mode changed",
       [](const fs::path& dir, auto&) { ::chmod((dir / "discord-ipc-0").c_str(), 0600); }, true},
      {"the left file removed", [](const fs::path& dir, auto&) { fs::remove(dir / "discord-ipc-0"); }, true},
      {"a sandbox folder that appears with a socket in it",
       [](const fs::path& dir, auto& keep) {
         fs::create_directories(dir / "snap.discord");
         keep.push_back(listen_at(dir / "snap.discord" / "discord-ipc-0"));
       },
       true},
      {"another file", [](const fs::path& dir, auto&) { write_file(dir / "discord-ipc.log", "x"); }, false},
      {"a folder named like a socket", [](const fs::path& dir, auto&) { fs::create_directory(dir / "discord-ipc-7"); },
       false},
      {"an empty sandbox folder", [](const fs::path& dir, auto&) { fs::create_directories(dir / "snap.discord"); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    DiscordPresence presence("1234567890123456789", true, {});
    {
      // A Discord that was killed: its socket file stays.
      FakeDiscordServer killed(tmp / "discord-ipc-0");
      killed.start();
      killed.crash();
    }
    // Checks that the crashed server's socket path is still there; symlink_status looks at the
    // path itself and does not follow it.
    ASSERT_TRUE(fs::exists(fs::symlink_status(tmp / "discord-ipc-0")));
    // Both folders are watched although the sandbox folder does not exist yet, and the sandbox
    // cases depend on that.
    const PresenceWait wait = socket_watching_wait({tmp.path(), tmp / "snap.discord"});
    // Sockets a change creates are held here so they stay bound while the waits run; they close
    // when the case ends.
    std::vector<UniqueFd> keep;
    c.change(tmp.path(), keep);
    // A wait while connected does not report it, and does not lose it either.
    EXPECT_EQ(wait(presence, 0, PresenceWatch{-1, false}), PresenceWake::Timeout);
    const PresenceWatch watching{-1, true};
    EXPECT_EQ(wait(presence, c.reported ? 5000 : 100, watching),
              c.reported ? PresenceWake::SocketAppeared : PresenceWake::Timeout);
    EXPECT_EQ(wait(presence, 50, watching), PresenceWake::Timeout);
  }
}

TEST(PresenceWait, AReplacedSocketEndsAWaitUnderWay) {
  TempDir tmp;
  DiscordPresence presence("1234567890123456789", true, {});
  FakeDiscordServer server(tmp / "discord-ipc-0");
  server.start();
  server.crash();
  const PresenceWait wait = socket_watching_wait({tmp.path()});
  // The restart comes 100 ms after the thread starts, so it lands while the wait below is already
  // blocked rather than before it.
  std::thread restart([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.start();
  });
  EXPECT_EQ(wait(presence, 10'000, PresenceWatch{-1, true}), PresenceWake::SocketAppeared);
  // Joined before the next wait so the restart cannot overlap the wake check.
  restart.join();
  // A wake still comes first.
  wake_discord_presence(presence);
  EXPECT_EQ(wait(presence, 10'000, PresenceWatch{-1, true}), PresenceWake::Woken);
}

}  // namespace
