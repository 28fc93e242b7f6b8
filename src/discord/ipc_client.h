#pragma once
// The program's side of the Discord client's local IPC: opening the socket, the handshake with
// the application id, SET_ACTIVITY, clearing it and closing. Every exchange is one frame
// (opcode, byte length, both u32 little-endian, then compact JSON with keys in ascending byte
// order) and exactly one reply frame; a PING from Discord met on the way is answered with a PONG.
//
// Replies are bounded: a payload above 64 KiB, a peer that stalls for 5 s or closes mid-frame
// ends in "failed to read to IPC socket". Only the presence thread uses a client.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/app_error.h"
#include "discord/ipc_socket.h"
#include "discord/presence_content.h"

enum class IpcError { InvalidUtf8, InvalidJson, ConnectFailed, NotConnected, ReadFailed, WriteFailed };
// The fixed English texts shown inside the German status messages.
std::string ipc_error_text(IpcError error);

namespace ipc_opcode {
inline constexpr uint32_t kHandshake = 0;
inline constexpr uint32_t kFrame = 1;
inline constexpr uint32_t kClose = 2;
inline constexpr uint32_t kPing = 3;
inline constexpr uint32_t kPong = 4;
}  // namespace ipc_opcode

inline constexpr uint32_t kIpcMaxPayloadBytes = 64 * 1024;
inline constexpr std::chrono::milliseconds kIpcTimeout{5000};

struct IpcOptions {
  std::vector<std::filesystem::path> folders = discord_socket_folders();
  std::chrono::milliseconds timeout = kIpcTimeout;  // per frame, reading or writing
  int64_t pid;                                      // sent with SET_ACTIVITY
  IpcOptions();
};

class DiscordIpcClient {
 public:
  DiscordIpcClient(UniqueFd fd, std::string client_id, const IpcOptions& options);
  const std::string& client_id() const { return client_id_; }
  // The socket, or -1 once closed.
  int fd() const { return fd_.get(); }
  std::chrono::milliseconds timeout() const { return timeout_; }
  int64_t pid() const { return pid_; }
  void close() { fd_.reset(); }

 private:
  UniqueFd fd_;
  std::string client_id_;
  std::chrono::milliseconds timeout_;
  int64_t pid_;
};

struct IpcFrame {
  uint32_t opcode = 0;
  nlohmann::json payload;
};

std::expected<DiscordIpcClient, IpcError> connect_discord_ipc(std::string client_id, const IpcOptions& options = {});
// Sends the handshake and checks the reply; the error says why it was not accepted.
AppResult<void> discord_handshake(DiscordIpcClient& client);
std::expected<void, IpcError> send_ipc_frame(DiscordIpcClient& client, uint32_t opcode, const nlohmann::json& payload);
// One reply frame; PING frames before it are answered and PONG frames skipped.
std::expected<IpcFrame, IpcError> read_ipc_frame(DiscordIpcClient& client);
// The value at a JSON pointer ("/data/name") of a reply, or null when there is none.
const nlohmann::json* find_in_reply(const nlohmann::json& reply, const char* pointer);
// Fails an error reply (opcode 2, or "evt" "ERROR") with Discord's text.
AppResult<void> check_discord_reply(uint32_t opcode, const nlohmann::json& reply);
// The value of "activity" in SET_ACTIVITY.
nlohmann::json discord_activity_json(const DiscordActivity& activity);
// One SET_ACTIVITY exchange: the accepted reply, or the error.
AppResult<nlohmann::json> send_discord_activity(DiscordIpcClient& client, const DiscordActivity& activity);
// Sends a null activity, reads one reply (logging the outcome) and the close frame.
void clear_discord_activity(DiscordIpcClient& client);
// Opcode 2 with {}; no reply is read, a failure is ignored.
void send_close_frame(DiscordIpcClient& client);
void close_ipc_client(DiscordIpcClient&& client);
// Handles frames Discord sent on its own while nothing was asked: a PING is answered, anything
// else dropped. False when the connection is broken (closed, garbage, stalled mid-frame).
bool service_pending_input(DiscordIpcClient& client);
