#pragma once
// A stand-in for the Discord client's IPC socket: listens on a Unix socket path, records every
// frame it receives and answers through a replaceable responder. The default answers like
// Discord: READY to the handshake, the activity echoed back to SET_ACTIVITY, a PONG to a PING,
// and it hangs up after a close frame. It can be stopped (socket removed, connections cut), end
// as a killed Discord does (the socket file left behind) and be started again on the same path,
// which removes a file left there first, as Discord does.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct ServerFrame {
  uint32_t opcode = 0;
  std::string body;
  nlohmann::json payload;  // discarded when the body is not JSON
};

class FakeDiscordServer {
 public:
  struct Reply {
    std::string bytes;     // written as is; empty writes nothing
    bool hang_up = false;  // close the connection after writing
  };
  using Responder = std::function<Reply(const ServerFrame&)>;

  explicit FakeDiscordServer(std::filesystem::path socket_path);
  ~FakeDiscordServer();
  FakeDiscordServer(const FakeDiscordServer&) = delete;
  FakeDiscordServer& operator=(const FakeDiscordServer&) = delete;

  void start();
  // Closes the listener and every connection and removes the socket file.
  void stop();
  // Closes the listener and every connection but leaves the socket file, as a killed process does.
  void crash();
  void respond_with(Responder responder);
  // Writes raw bytes to every open connection (frames Discord sends unasked).
  void send_to_clients(const std::string& bytes);

  std::vector<ServerFrame> frames() const;
  // Waits until at least `count` frames arrived; false after `timeout`.
  bool wait_for_frames(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  int connections_accepted() const;
  const std::filesystem::path& path() const { return path_; }

  static std::string frame(uint32_t opcode, std::string_view body);
  static Reply default_reply(const ServerFrame& frame);

 private:
  void serve(int listener, int stop_fd);

  std::filesystem::path path_;
  mutable std::mutex mutex_;
  std::vector<ServerFrame> frames_;  // guarded by mutex_
  Responder responder_;              // guarded by mutex_
  std::vector<int> clients_;         // guarded by mutex_
  int accepted_ = 0;                 // guarded by mutex_
  int stop_pipe_[2] = {-1, -1};
  std::thread thread_;
};
