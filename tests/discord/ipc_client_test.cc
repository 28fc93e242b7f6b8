// The IPC client against a fake Discord on a Unix socket in a temporary runtime folder:
// discovery, frames on the wire, error mapping, clearing and closing, and hostile replies.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <thread>

#include "discord/ipc_client.h"
#include "support/fake_app.h"
#include "support/fake_discord_server.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Reply = FakeDiscordServer::Reply;

// Nineteen digits, sent verbatim as client_id in the handshake body checked below.
constexpr const char* kId = "1234567890123456789";
// Lowercase UUID version 4: the third group starts with 4 and the fourth with 8, 9, a or b, which
// is the RFC 4122 variant.
const std::regex kUuidV4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// Builds options for fixed folders only; pid 4242 reappears as the pid in every SET_ACTIVITY body
// that the tests compare.
IpcOptions options_for(std::vector<fs::path> folders, std::chrono::milliseconds timeout = kIpcTimeout) {
  IpcOptions o;
  o.folders = std::move(folders);
  o.timeout = timeout;
  o.pid = 4242;
  return o;
}

// Polls input_pending every 5 ms, up to 400 times, so it gives up after about two seconds.
bool wait_input(int fd) {
  for (int i = 0; i < 400; ++i) {
    if (input_pending(fd)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Umlauts and middle dots make the UTF-8 byte count differ from the character count, and the frame
// length must follow the bytes; the two buttons show their order on the wire.
DiscordActivity sample_activity() {
  DiscordActivity a;
  a.details = "Hügel";
  a.state = "Steam · heute 5 Min.";
  a.start = 1'700'000'000;
  a.large_image = "https://cdn.example/c.jpg";
  a.large_text = "Hügel · 1 Std. gespielt";
  a.buttons = {{"Quellarc", "https://quellarc.example"}, {"Discord", "https://quellarc.example/discord"}};
  return a;
}

// A fake Discord in its own runtime folder and a client connected to it.
class IpcClientTest : public ::testing::Test {
 protected:
  // tmp is declared before server, so its folder exists when the server's path is built, and the
  // server is destroyed before the folder. Starting here gives every fixture test a listener.
  IpcClientTest() { server.start(); }

  // Connects through the fixture's folder only and skips the handshake, which lets tests supply
  // their own handshake replies.
  DiscordIpcClient connect(std::chrono::milliseconds timeout = kIpcTimeout) {
    auto client = connect_discord_ipc(kId, options_for({tmp.path()}, timeout));
    EXPECT_TRUE(client.has_value());
    return std::move(*client);
  }
  // Completes the handshake, so frame 0 on the server is always the handshake when a test starts
  // counting frames.
  DiscordIpcClient connected(std::chrono::milliseconds timeout = kIpcTimeout) {
    DiscordIpcClient client = connect(timeout);
    EXPECT_TRUE(discord_handshake(client));
    return client;
  }
  // Answers the handshake normally and SET_ACTIVITY with `reply`.
  void on_activity(std::function<Reply(const ServerFrame&)> reply) {
    // Opcode 1 carries commands such as SET_ACTIVITY; any other opcode, including the handshake's
    // 0, gets the default reply.
    server.respond_with(
        [reply](const ServerFrame& f) { return f.opcode == 1 ? reply(f) : FakeDiscordServer::default_reply(f); });
  }

  TempDir tmp;
  FakeDiscordServer server{tmp / "discord-ipc-0"};
};

TEST(IpcDiscovery, FoldersInSearchOrderEachOnce) {
  TempDir tmp;
  // The trailing slash must not yield a second spelling of the same folder: the expected list uses
  // r without it.
  ScopedEnv run("XDG_RUNTIME_DIR", (tmp / "run").string() + "/");
  ScopedEnv tmpdir("TMPDIR", (tmp / "t").string());
  ScopedEnv tmp_var("TMP", (tmp / "t").string());  // same as TMPDIR: once
  ScopedEnv temp("TEMP", "");                      // empty: skipped
  const fs::path r = tmp / "run", t = tmp / "t";
  // Each base folder is followed by its two sandbox subfolders. The bases are XDG_RUNTIME_DIR,
  // then TMPDIR with TMP folded into it, then /tmp, which gives three bases and nine folders.
  EXPECT_EQ(discord_socket_folders(),
            (std::vector<fs::path>{r, r / "app/com.discordapp.Discord", r / "snap.discord", t,
                                   t / "app/com.discordapp.Discord", t / "snap.discord", "/tmp",
                                   "/tmp/app/com.discordapp.Discord", "/tmp/snap.discord"}));
  // Ten candidate sockets per folder, numbered 0 to 9 in order.
  const auto paths = discord_socket_paths({r});
  ASSERT_EQ(paths.size(), 10u);
  EXPECT_EQ(paths.front(), r / "discord-ipc-0");
  EXPECT_EQ(paths.back(), r / "discord-ipc-9");
}

TEST(IpcDiscovery, FindsTheSocketInEachFolderForm) {
  // Twelve combinations: each folder form under each of the four variables. The other three
  // variables are unset, so only one variable supplies a base.
  for (const char* sub : {"", "app/com.discordapp.Discord", "snap.discord"}) {
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
      TempDir tmp;
      ScopedEnv a("XDG_RUNTIME_DIR", std::nullopt), b("TMPDIR", std::nullopt), c("TMP", std::nullopt),
          d("TEMP", std::nullopt);
      ScopedEnv base(variable, tmp.path().string());
      // Index 3 shows that the search goes on past missing discord-ipc-0 to 2.
      FakeDiscordServer server(tmp / sub / "discord-ipc-3");
      server.start();
      IpcOptions options;  // folders from the environment
      // A 2 s timeout instead of the 5 s default keeps a failing combination short.
      options.timeout = std::chrono::milliseconds(2000);
      auto client = connect_discord_ipc(kId, options);
      ASSERT_TRUE(client) << variable << " " << sub;
      EXPECT_TRUE(discord_handshake(*client)) << variable << " " << sub;
      // One accepted connection: the handshake runs on the connection that discovery opened and
      // does not open another.
      EXPECT_EQ(server.connections_accepted(), 1);
    }
  }
}

TEST(IpcDiscovery, TakesTheFirstOwnSocketAndSkipsStrangers) {
  TempDir tmp;
  // 0: a plain file, 1: a socket of another user, 2: ours.
  write_file(tmp / "discord-ipc-0", "not a socket");
  FakeDiscordServer foreign(tmp / "discord-ipc-1");
  foreign.start();
  // Only root can give the socket file another owner, so the stranger case and its zero-connection
  // check apply under root only.
  if (::getuid() == 0) {
    ASSERT_EQ(::chown((tmp / "discord-ipc-1").c_str(), 12345, 12345), 0);
  }
  FakeDiscordServer ours(tmp / "discord-ipc-2");
  ours.start();
  // The plain file at index 0 must be passed over without ending the search.
  auto client = connect_discord_ipc(kId, options_for({tmp.path()}));
  ASSERT_TRUE(client);
  ASSERT_TRUE(discord_handshake(*client));
  EXPECT_EQ(ours.connections_accepted(), 1);
  if (::getuid() == 0) {
    EXPECT_EQ(foreign.connections_accepted(), 0);
  }
}

TEST(IpcDiscovery, APeerOfAnotherUserIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to run a listener as another user";
  TempDir tmp;
  const fs::path path = tmp / "discord-ipc-0";
  // Bound by us (so the file is ours), listened on by a process of another user: SO_PEERCRED
  // names the listener's user.
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zero-initialised addr and the length minus one keep a terminating zero at the end of
  // sun_path.
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The pipe tells the parent when the child is listening, so the connect cannot race ahead of
  // listen().
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // The group is dropped before the user, because after setuid a non-root process can no longer
    // change its group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(listener, 4) != 0) ::_exit(1);
    (void)!::write(ready[1], "x", 1);
    // The child accepts and closes connections until it is killed, so only the peer-credential
    // check can refuse the client.
    for (;;) {
      int c = ::accept(listener, nullptr, nullptr);
      if (c >= 0) ::close(c);
    }
  }
  char byte = 0;
  // Blocks until the child has written its ready byte.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  auto client = connect_discord_ipc(kId, options_for({tmp.path()}));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(listener);
  ::close(ready[0]);
  ::close(ready[1]);
  // The child was killed and reaped above before any assertion, because a failing ASSERT returns
  // early and would leave it running.
  ASSERT_FALSE(client);
  // A refused peer reports the same text as finding no socket at all.
  EXPECT_EQ(ipc_error_text(client.error()), "failed to connect to IPC socket");
}

TEST(IpcDiscovery, NoSocketAtAll) {
  TempDir tmp;
  // A folder that does not exist is skipped like an empty one, and the result is ConnectFailed.
  auto client = connect_discord_ipc(kId, options_for({tmp.path(), tmp / "missing"}));
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error(), IpcError::ConnectFailed);
  EXPECT_EQ(ipc_error_text(client.error()), "failed to connect to IPC socket");
}

TEST_F(IpcClientTest, HandshakeBytes) {
  DiscordIpcClient client = connect();
  ASSERT_TRUE(discord_handshake(client));
  ASSERT_TRUE(server.wait_for_frames(1));
  const ServerFrame hello = server.frames().front();
  EXPECT_EQ(hello.opcode, 0u);
  EXPECT_EQ(hello.body, R"({"client_id":"1234567890123456789","v":1})");
  // The header is opcode 0 followed by the body's length, 41 bytes, each written as four
  // little-endian bytes.
  EXPECT_EQ(FakeDiscordServer::frame(0, hello.body).substr(0, 8), std::string("\0\0\0\0\x29\0\0\0", 8));
}

TEST_F(IpcClientTest, SetActivityKeysInOrderWithAFreshNonce) {
  DiscordIpcClient client = connected();
  // On success the result is the parsed payload of Discord's answer.
  auto reply = send_discord_activity(client, sample_activity());
  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_EQ((*reply)["cmd"], "SET_ACTIVITY");
  ASSERT_TRUE(send_discord_activity(client, sample_activity()));
  // Frame 0 is the handshake; frames 1 and 2 are the two SET_ACTIVITY commands.
  ASSERT_TRUE(server.wait_for_frames(3));
  const auto frames = server.frames();
  const ServerFrame& set = frames[1];
  EXPECT_EQ(set.opcode, 1u);
  const std::string nonce = set.payload["nonce"];
  EXPECT_TRUE(std::regex_match(nonce, kUuidV4)) << nonce;
  // Each call draws a new nonce.
  EXPECT_NE(frames[2].payload["nonce"], nonce);
  // Keys appear sorted at every level, as nlohmann::json orders object keys, and non-ASCII text is
  // sent as raw UTF-8 without escapes.
  EXPECT_EQ(
      set.body,
      R"({"args":{"activity":{"assets":{"large_image":"https://cdn.example/c.jpg",)"
      R"("large_text":"Hügel · 1 Std. gespielt"},"buttons":[{"label":"Quellarc","url":"https://quellarc.example"},)"
      R"({"label":"Discord","url":"https://quellarc.example/discord"}],"details":"Hügel",)"
      R"("state":"Steam · heute 5 Min.","timestamps":{"start":1700000000}},"pid":4242},)"
      R"("cmd":"SET_ACTIVITY","nonce":")" +
          nonce + R"("})");
  // The server split the frames by the header's length: it counted bytes ("ü" and "·" are two).
  EXPECT_EQ(frames[2].payload["args"]["activity"]["details"], "Hügel");
}

// An image text is sent only with its image, and an empty assets object is left out; an unset
// start and empty buttons leave out timestamps and buttons.
TEST(IpcActivityJson, KeysOnlyWhenThereIsSomethingToSay) {
  DiscordActivity a;
  a.details = "D";
  a.state = "S";
  a.large_text = "text without image";
  a.small_text = "also without image";
  EXPECT_EQ(discord_activity_json(a).dump(), R"({"details":"D","state":"S"})");
  a.small_image = "https://s";
  EXPECT_EQ(discord_activity_json(a).dump(),
            R"({"assets":{"small_image":"https://s","small_text":"also without image"},"details":"D","state":"S"})");
}

TEST(IpcReplies, ErrorMapping) {
  struct Case {
    uint32_t opcode;
    const char* reply;
    std::optional<std::string> text;
  };
  // Opcode 1 fails only with evt ERROR, and a non-object payload passes, even the string ERROR.
  // Opcode 2 always fails and falls back to the generic text.
  const Case cases[] = {
      {1, R"({"cmd":"DISPATCH","evt":"READY"})", std::nullopt},
      {1, R"({"evt":"ERROR","data":{"code":4000,"message":"Invalid Client ID"}})", "Invalid Client ID (Code 4000)"},
      {2, R"({"code":4000,"message":"Invalid Client ID"})", "Invalid Client ID (Code 4000)"},
      {2, R"({"something":"else"})", "von Discord abgelehnt"},
      {2, "[1,2]", "von Discord abgelehnt"},
      {1, R"({"evt":"ERROR","data":{"message":"M"},"code":"x"})", "M (Code \"x\")"},
      {1, R"({"evt":"ERROR","data":{"message":7},"message":"top"})", "von Discord abgelehnt"},
      {1, R"({"evt":"ERROR","message":"top","code":4005})", "top (Code 4005)"},
      {1, R"({"evt":"ERROR","data":{"code":{"a":1}}})", "von Discord abgelehnt (Code {\"a\":1})"},
      {1, R"("ERROR")", std::nullopt},
  };
  // A non-string message in data gives the generic text even when a top-level message exists,
  // while a code missing from data is taken from the top level. A numeric code prints as is; any
  // other code prints as its JSON dump.
  for (const Case& c : cases) {
    auto checked = check_discord_reply(c.opcode, json::parse(c.reply));
    EXPECT_EQ(checked ? std::nullopt : std::optional(checked.error().text), c.text) << c.reply;
  }
}

TEST_F(IpcClientTest, HandshakeOutcomes) {
  struct Case {
    std::string reply;
    std::string text;
  };
  // Each reply replaces the handshake answer. The prefix separates four cases: a rejection (opcode
  // 2 or evt ERROR); an unexpected event, named or shown as – when evt is not a string or the
  // payload not an object; an unreadable answer with the IPC error text; and READY under any
  // opcode but 1.
  const Case cases[] = {
      {FakeDiscordServer::frame(2, R"({"code":4000,"message":"Invalid Client ID"})"),
       "Handshake abgelehnt: Invalid Client ID (Code 4000)"},
      {FakeDiscordServer::frame(1, R"({"evt":"ERROR","data":{"code":4000,"message":"Invalid Client ID"}})"),
       "Handshake abgelehnt: Invalid Client ID (Code 4000)"},
      {FakeDiscordServer::frame(1, R"({"cmd":"DISPATCH","evt":"HELLO"})"),
       "unerwartete Antwort auf den Handshake: HELLO"},
      {FakeDiscordServer::frame(1, R"({"cmd":"DISPATCH","evt":5})"), "unerwartete Antwort auf den Handshake: –"},
      {FakeDiscordServer::frame(1, "[]"), "unerwartete Antwort auf den Handshake: –"},
      {FakeDiscordServer::frame(1, "{nope"), "keine Antwort auf den Handshake: failed to parse response json"},
      // READY under another opcode is no answer to the handshake
      {FakeDiscordServer::frame(77, R"({"cmd":"DISPATCH","evt":"READY"})"),
       "unerwartete Antwort auf den Handshake: Opcode 77"},
      {FakeDiscordServer::frame(0, R"({"cmd":"DISPATCH","evt":"READY"})"),
       "unerwartete Antwort auf den Handshake: Opcode 0"},
  };
  for (const Case& c : cases) {
    // Set before connecting, because the server answers the handshake with the reply that is
    // current.
    server.respond_with([&](const ServerFrame&) { return Reply{c.reply}; });
    DiscordIpcClient client = connect();
    auto outcome = discord_handshake(client);
    ASSERT_FALSE(outcome) << c.text;
    EXPECT_EQ(outcome.error().text, c.text);
  }
  // READY under opcode 1 is accepted without a cmd key and with unknown keys.
  server.respond_with(
      [](const ServerFrame&) { return Reply{FakeDiscordServer::frame(1, R"({"evt":"READY","anything":[1,2,3]})")}; });
  DiscordIpcClient client = connect();
  EXPECT_TRUE(discord_handshake(client));
}

TEST_F(IpcClientTest, SetActivityOutcomes) {
  struct Case {
    std::string reply;
    bool hang_up;
    std::string text;
  };
  const std::string huge_header = std::string("\1\0\0\0", 4) + std::string("\x01\x00\x01\x00", 4);  // 65,537
  // An answer must be opcode 1 with cmd equal to the string SET_ACTIVITY. Another string cmd is
  // named in the error; non-strings and non-objects show –. The truncated frame keeps the 8-byte
  // header and 6 body bytes. Invalid UTF-8 is reported instead of a parse error, so it is checked
  // before the JSON is parsed.
  const Case cases[] = {
      {FakeDiscordServer::frame(1, R"({"cmd":"GET_GUILD"})"), false, "unerwartete Antwort von Discord: GET_GUILD"},
      {FakeDiscordServer::frame(1, R"({"evt":null})"), false, "unerwartete Antwort von Discord: –"},
      {FakeDiscordServer::frame(1, R"({"cmd":1})"), false, "unerwartete Antwort von Discord: –"},
      {FakeDiscordServer::frame(1, R"(["SET_ACTIVITY"])"), false, "unerwartete Antwort von Discord: –"},
      {FakeDiscordServer::frame(2, R"({"cmd":"SET_ACTIVITY"})"), false, "von Discord abgelehnt"},
      {FakeDiscordServer::frame(1, R"({"cmd":"SET_ACTIVITY","evt":"ERROR","data":{"code":4002,"message":"bad"}})"),
       false, "bad (Code 4002)"},
      // truncated: the header promises more than arrives before the hang-up
      {FakeDiscordServer::frame(1, R"({"cmd":"SET_ACTIVITY"})").substr(0, 14), true, "failed to read to IPC socket"},
      {std::string("\1\0\0", 3), true, "failed to read to IPC socket"},
      // garbage
      {FakeDiscordServer::frame(1, "\xff\xfe{}"), false, "failed to recieve valid UTF-8 response"},
      {FakeDiscordServer::frame(1, "SET_ACTIVITY"), false, "failed to parse response json"},
      {FakeDiscordServer::frame(1, ""), false, "failed to parse response json"},
      // oversized: refused from the header alone
      {huge_header, false, "failed to read to IPC socket"},
      // nothing at all, then the end
      {"", true, "failed to read to IPC socket"},
  };
  for (const Case& c : cases) {
    // Only the SET_ACTIVITY frame gets the case's bytes; the handshake still succeeds.
    on_activity([&](const ServerFrame&) { return Reply{c.reply, c.hang_up}; });
    // A 2 s timeout against the 1.5 s bound below shows that each failure comes from the bytes or
    // the hang-up, not from waiting out the timer.
    DiscordIpcClient client = connected(std::chrono::milliseconds(2000));
    const auto start = std::chrono::steady_clock::now();
    auto outcome = send_discord_activity(client, sample_activity());
    ASSERT_FALSE(outcome) << c.text;
    EXPECT_EQ(outcome.error().text, c.text);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500)) << c.text;
  }
}

TEST_F(IpcClientTest, ALargestAllowedReplyIsRead) {
  on_activity([](const ServerFrame&) {
    json reply = {{"cmd", "SET_ACTIVITY"}, {"pad", ""}};
    // base is the dump with an empty pad, and each ASCII p adds one byte, so the final body is
    // exactly kIpcMaxPayloadBytes long and a body at the limit must be accepted.
    const size_t base = reply.dump().size();
    reply["pad"] = std::string(kIpcMaxPayloadBytes - base, 'p');
    return Reply{FakeDiscordServer::frame(1, reply.dump())};
  });
  DiscordIpcClient client = connected();
  EXPECT_TRUE(send_discord_activity(client, sample_activity()));
}

TEST_F(IpcClientTest, AStalledPeerEndsInAReadFailureAfterTheTimeOut) {
  // Silence, and a reply that stops half-way without closing: both wait out the time-out.
  for (const std::string& partial :
       {std::string(), FakeDiscordServer::frame(1, R"({"cmd":"SET_ACTIVITY"})").substr(0, 12)}) {
    // The partial reply is the 8-byte header and 4 of the body's bytes, with the connection left
    // open.
    on_activity([&](const ServerFrame&) { return Reply{partial}; });
    DiscordIpcClient client = connected(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    auto outcome = send_discord_activity(client, sample_activity());
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().text, "failed to read to IPC socket");
    // 290 rather than 300 leaves slack for clock granularity; the 3 s ceiling shows that the 300
    // ms timeout applies and not the 5 s default asserted below.
    EXPECT_GE(took, std::chrono::milliseconds(290));
    EXPECT_LT(took, std::chrono::milliseconds(3000));
  }
  EXPECT_EQ(kIpcTimeout, std::chrono::milliseconds(5000));
}

TEST_F(IpcClientTest, PingIsAnsweredOnTheWayToTheReply) {
  on_activity([](const ServerFrame& f) {
    Reply r = FakeDiscordServer::default_reply(f);
    // A ping (opcode 3) goes ahead of the real answer. The client must answer it and still return
    // the SET_ACTIVITY reply.
    r.bytes = FakeDiscordServer::frame(3, R"({"p":1})") + r.bytes;
    return r;
  });
  DiscordIpcClient client = connected();
  ASSERT_TRUE(send_discord_activity(client, sample_activity()));
  ASSERT_TRUE(server.wait_for_frames(3));
  const auto frames = server.frames();
  // The pong is opcode 4 and echoes the ping's body; it follows the handshake and SET_ACTIVITY.
  EXPECT_EQ(frames[2].opcode, 4u);
  EXPECT_EQ(frames[2].body, R"({"p":1})");
}

TEST(IpcFrames, EveryCutOfAFrameStreamIsAReadFailure) {
  // A ping on the way, then the handshake's reply; the peer stops sending after n bytes.
  const std::string stream = FakeDiscordServer::frame(3, R"({"p":1})") +
                             FakeDiscordServer::frame(1, R"({"cmd":"DISPATCH","data":{"v":1},"evt":"READY"})");
  // n runs from 0 to the full length, so the cuts fall inside each header, inside each body and
  // exactly between the two frames.
  for (std::size_t n = 0; n <= stream.size(); ++n) {
    int fds[2];
    // Shutting the peer's writing side after the prefix lets the client see end of file instead of
    // waiting out the 2 s timeout.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    const UniqueFd peer(fds[1]);
    ASSERT_EQ(::send(peer.get(), stream.data(), n, MSG_NOSIGNAL), static_cast<ssize_t>(n));
    ::shutdown(peer.get(), SHUT_WR);
    // The client is built directly on one end of the pair, with no discovery and no handshake.
    DiscordIpcClient client(UniqueFd(fds[0]), kId, options_for({}, std::chrono::milliseconds(2000)));
    auto frame = read_ipc_frame(client);
    // Only the whole stream yields a frame: the ping ahead of it is not returned, and READY is.
    if (n == stream.size()) {
      ASSERT_TRUE(frame);
      EXPECT_EQ(frame->payload.value("evt", ""), "READY");
    } else {
      ASSERT_FALSE(frame) << n;
      EXPECT_EQ(frame.error(), IpcError::ReadFailed) << n;
      // After a failed read, servicing pending input also reports failure.
      EXPECT_FALSE(service_pending_input(client)) << n;
    }
  }
}

TEST_F(IpcClientTest, UnaskedFramesWhileIdle) {
  DiscordIpcClient client = connected();
  EXPECT_TRUE(service_pending_input(client));  // nothing waiting
  // An unasked ping while idle is answered by service_pending_input; the pong arrives as frame 1,
  // after the handshake.
  server.send_to_clients(FakeDiscordServer::frame(3, "{}"));
  ASSERT_TRUE(wait_input(client.fd()));
  EXPECT_TRUE(service_pending_input(client));
  ASSERT_TRUE(server.wait_for_frames(2));
  EXPECT_EQ(server.frames()[1].opcode, 4u);
  // Stopping the server leaves end of file pending, which service_pending_input reports as false.
  server.stop();
  ASSERT_TRUE(wait_input(client.fd()));
  EXPECT_FALSE(service_pending_input(client));
}

TEST_F(IpcClientTest, ClearSendsANullActivityThenTheCloseFrame) {
  TempLog log;
  DiscordIpcClient client = connected();
  // The clear is a SET_ACTIVITY whose activity is null, with the usual pid and nonce; the close is
  // opcode 2 with an empty object.
  clear_discord_activity(client);
  close_ipc_client(std::move(client));
  ASSERT_TRUE(server.wait_for_frames(3));
  const auto frames = server.frames();
  EXPECT_EQ(frames[1].opcode, 1u);
  EXPECT_TRUE(frames[1].payload["args"]["activity"].is_null());
  EXPECT_EQ(frames[1].body.find(R"({"args":{"activity":null,"pid":4242},"cmd":"SET_ACTIVITY","nonce":")"), 0u);
  EXPECT_EQ(frames[2].opcode, 2u);
  EXPECT_EQ(frames[2].body, "{}");
  // A successful clear writes exactly one INFO line.
  EXPECT_EQ(log.count("INFO  Discord Rich Presence: activity cleared"), 1);
}

TEST_F(IpcClientTest, AFailedClearIsLoggedAndStillCloses) {
  TempLog log;
  on_activity([](const ServerFrame&) { return Reply{}; });  // never answers
  // The 200 ms timeout bounds the wait for the answer that never comes.
  DiscordIpcClient client = connected(std::chrono::milliseconds(200));
  clear_discord_activity(client);
  // The close frame arrives even though the clear failed, and close_ipc_client was not called.
  ASSERT_TRUE(server.wait_for_frames(3));
  EXPECT_EQ(server.frames()[2].opcode, 2u);
  EXPECT_EQ(log.count("WARN  Discord Rich Presence: clearing activity failed: failed to read to IPC socket"), 1);
}

TEST_F(IpcClientTest, APeerThatLeftGivesAWriteFailureNotASignal) {
  server.respond_with([](const ServerFrame& f) {
    Reply r = FakeDiscordServer::default_reply(f);
    // The server answers the handshake and then hangs up.
    r.hang_up = true;
    return r;
  });
  DiscordIpcClient client = connected();
  // The pause lets the hang-up reach the client before it writes. The failure then shows on the
  // write and is returned as an error, so no signal ends the process.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto outcome = send_discord_activity(client, sample_activity());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().text, "failed to write to IPC socket");
}

TEST_F(IpcClientTest, AClosedClientIsNotConnected) {
  DiscordIpcClient client = connected();
  // After close(), both frame calls report NotConnected, and send_discord_activity passes on the
  // same text.
  client.close();
  EXPECT_EQ(send_ipc_frame(client, 1, json::object()).error(), IpcError::NotConnected);
  EXPECT_EQ(read_ipc_frame(client).error(), IpcError::NotConnected);
  EXPECT_EQ(ipc_error_text(IpcError::NotConnected), "not connected to IPC socket");
  EXPECT_EQ(send_discord_activity(client, sample_activity()).error().text, "not connected to IPC socket");
}

}  // namespace
