/*
 * Frames JSON messages for the Discord IPC socket and runs each exchange as one written frame
 * followed by one read reply. Low-level helpers build the 8-byte header, bound the body size,
 * validate UTF-8 and parse JSON. read_ipc_frame answers or skips keep-alive frames before
 * returning the real reply. The handshake, SET_ACTIVITY and clear functions build on it, turning
 * IpcError values into AppResult texts. A client's socket must have passed the handshake before
 * activities are sent. service_pending_input drains frames that Discord sends unprompted between
 * exchanges.
 */
#include "discord/ipc_client.h"

#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "base/log.h"
#include "base/random_uuid.h"
#include "base/text_util.h"

using nlohmann::json;

namespace {

// Limits how many keep-alive frames one read tolerates. Each loop below runs at most nine times:
// this many skips plus the real frame.
constexpr int kMaxSkippedFrames = 8;

// One deadline is taken per exchange and shared by every frame read or answered in it, so ping
// traffic cannot stretch an exchange beyond the client's timeout.
IpcDeadline deadline_of(const DiscordIpcClient& client) { return std::chrono::steady_clock::now() + client.timeout(); }

// Little-endian: 0x01020304 becomes the bytes 04 03 02 01.
void put_u32(char* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t get_u32(const unsigned char* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
         static_cast<uint32_t>(in[3]) << 24;
}

// Indent -1 gives no whitespace at all. The replace handler puts U+FFFD in place of invalid UTF-8
// in strings instead of throwing.
std::string compact(const json& payload) { return payload.dump(-1, ' ', false, json::error_handler_t::replace); }

std::expected<void, IpcError> write_frame(DiscordIpcClient& client, uint32_t opcode, const std::string& body,
                                          IpcDeadline deadline) {
  if (client.fd() < 0) return std::unexpected(IpcError::NotConnected);
  std::array<char, 8> header{};
  put_u32(header.data(), opcode);
  put_u32(header.data() + 4, static_cast<uint32_t>(body.size()));
  if (!send_all(client.fd(), header.data(), header.size(), deadline) ||
      !send_all(client.fd(), body.data(), body.size(), deadline))
    return std::unexpected(IpcError::WriteFailed);
  return {};
}

// One raw frame, whatever its opcode.
std::expected<std::pair<uint32_t, std::string>, IpcError> read_raw_frame(DiscordIpcClient& client,
                                                                         IpcDeadline deadline) {
  if (client.fd() < 0) return std::unexpected(IpcError::NotConnected);
  std::array<unsigned char, 8> header{};
  if (!recv_exact(client.fd(), header.data(), header.size(), deadline)) return std::unexpected(IpcError::ReadFailed);
  const uint32_t opcode = get_u32(header.data());
  const uint32_t length = get_u32(header.data() + 4);
  // A peer announcing more than any real reply is broken or hostile: never allocate for it.
  if (length > kIpcMaxPayloadBytes) return std::unexpected(IpcError::ReadFailed);
  std::string body(length, '\0');
  if (!recv_exact(client.fd(), body.data(), body.size(), deadline)) return std::unexpected(IpcError::ReadFailed);
  return std::pair{opcode, std::move(body)};
}

std::expected<IpcFrame, IpcError> decode_frame(uint32_t opcode, const std::string& body) {
  // UTF-8 is checked first, so a byte-level fault reports InvalidUtf8 rather than InvalidJson. The
  // non-throwing parse marks bad JSON as discarded.
  if (!utf8_is_valid(body)) return std::unexpected(IpcError::InvalidUtf8);
  json payload = json::parse(body, nullptr, false);
  if (payload.is_discarded()) return std::unexpected(IpcError::InvalidJson);
  return IpcFrame{opcode, std::move(payload)};
}

// The value at `pointer`, else (for an object) the top-level `key`.
const json* find_reply_member(const json& reply, const char* pointer, const char* key) {
  // The fallback covers replies that carry message and code at the top level rather than under
  // data.
  if (const json* found = find_in_reply(reply, pointer)) return found;
  if (reply.is_object()) {
    auto it = reply.find(key);
    if (it != reply.end()) return &*it;
  }
  return nullptr;
}

std::string string_member_or_dash(const json& reply, const char* key) {
  if (reply.is_object()) {
    auto it = reply.find(key);
    if (it != reply.end() && it->is_string()) return it->get<std::string>();
  }
  // Missing or non-string values show as an en dash in the error texts built from it.
  return "–";
}

json set_activity_payload(const DiscordIpcClient& client, json activity) {
  // Passing a null activity produces the clearing request used by clear_discord_activity.
  json args;
  args["activity"] = std::move(activity);
  args["pid"] = client.pid();
  json payload;
  payload["args"] = std::move(args);
  payload["cmd"] = "SET_ACTIVITY";
  // Each request gets a fresh nonce.
  payload["nonce"] = random_uuid_v4();
  return payload;
}

}  // namespace

const json* find_in_reply(const json& reply, const char* pointer) {
  const json::json_pointer p(pointer);
  try {
    if (reply.contains(p)) return &reply.at(p);
  } catch (const json::exception&) {
    // A pointer step that does not fit the value (a name into an array): nothing there.
  }
  return nullptr;
}

std::string ipc_error_text(IpcError error) {
  switch (error) {
    case IpcError::InvalidUtf8:
      return "failed to recieve valid UTF-8 response";
    case IpcError::InvalidJson:
      return "failed to parse response json";
    case IpcError::ConnectFailed:
      return "failed to connect to IPC socket";
    case IpcError::NotConnected:
      return "not connected to IPC socket";
    case IpcError::ReadFailed:
      return "failed to read to IPC socket";
    case IpcError::WriteFailed:
      return "failed to write to IPC socket";
  }
  // Only reached with a value outside the enum.
  return "failed to read to IPC socket";
}

// The pid defaults to this process, so Discord can tie the activity to it.
IpcOptions::IpcOptions() : pid(static_cast<int64_t>(::getpid())) {}

DiscordIpcClient::DiscordIpcClient(UniqueFd fd, std::string client_id, const IpcOptions& options)
    : fd_(std::move(fd)), client_id_(std::move(client_id)), timeout_(options.timeout), pid_(options.pid) {}

std::expected<DiscordIpcClient, IpcError> connect_discord_ipc(std::string client_id, const IpcOptions& options) {
  // Tries each candidate socket in search order; any failure collapses into ConnectFailed.
  auto fd = open_discord_socket(options.folders);
  if (!fd) return std::unexpected(IpcError::ConnectFailed);
  return DiscordIpcClient(std::move(*fd), std::move(client_id), options);
}

std::expected<void, IpcError> send_ipc_frame(DiscordIpcClient& client, uint32_t opcode, const json& payload) {
  return write_frame(client, opcode, compact(payload), deadline_of(client));
}

std::expected<IpcFrame, IpcError> read_ipc_frame(DiscordIpcClient& client) {
  const IpcDeadline deadline = deadline_of(client);
  for (int skipped = 0; skipped <= kMaxSkippedFrames; ++skipped) {
    auto raw = read_raw_frame(client, deadline);
    if (!raw) return std::unexpected(raw.error());
    auto& [opcode, body] = *raw;
    // A PING is answered with a PONG carrying the same body. A failed answer is reported as
    // ReadFailed, since the read is what failed to complete.
    if (opcode == ipc_opcode::kPing) {
      if (auto sent = write_frame(client, ipc_opcode::kPong, body, deadline); !sent)
        return std::unexpected(IpcError::ReadFailed);
      continue;
    }
    if (opcode == ipc_opcode::kPong) continue;
    return decode_frame(opcode, body);
  }
  // Only pings and pongs: the reply never came.
  return std::unexpected(IpcError::ReadFailed);
}

AppResult<void> check_discord_reply(uint32_t opcode, const json& reply) {
  // A reply counts as accepted unless it is a close frame or an object whose evt is ERROR. For
  // example, a reply with opcode 1 and evt READY passes.
  const bool error_event = reply.is_object() && reply.contains("evt") && reply["evt"] == "ERROR";
  if (opcode != ipc_opcode::kClose && !error_event) return {};
  std::string message = "von Discord abgelehnt";
  if (const json* m = find_reply_member(reply, "/data/message", "message"); m && m->is_string())
    message = m->get<std::string>();
  // The code is added as compact JSON, so a numeric 4000 gives " (Code 4000)" and a string code
  // keeps its quotes.
  if (const json* code = find_reply_member(reply, "/data/code", "code"))
    message += fmt::format(" (Code {})", compact(*code));
  return message_error(std::move(message));
}

json discord_activity_json(const DiscordActivity& activity) {
  json out;
  // Hover texts are sent only beside their image; a text without an image is dropped.
  if (activity.large_image || activity.small_image) {
    json assets;
    if (activity.large_image) {
      assets["large_image"] = *activity.large_image;
      if (activity.large_text) assets["large_text"] = *activity.large_text;
    }
    if (activity.small_image) {
      assets["small_image"] = *activity.small_image;
      if (activity.small_text) assets["small_text"] = *activity.small_text;
    }
    out["assets"] = std::move(assets);
  }
  if (!activity.buttons.empty()) {
    json buttons = json::array();
    for (const PresenceButton& b : activity.buttons) buttons.push_back({{"label", b.label}, {"url", b.url}});
    out["buttons"] = std::move(buttons);
  }
  // details and state are always present, even when empty; timestamps appear only when a start
  // time is set.
  out["details"] = activity.details;
  out["state"] = activity.state;
  if (activity.start) out["timestamps"] = {{"start", *activity.start}};
  return out;
}

AppResult<void> discord_handshake(DiscordIpcClient& client) {
  json hello;
  hello["client_id"] = client.client_id();
  hello["v"] = 1;
  if (auto sent = send_ipc_frame(client, ipc_opcode::kHandshake, hello); !sent)
    return io_error(ipc_error_text(sent.error()));
  auto reply = read_ipc_frame(client);
  if (!reply) return io_error(fmt::format("keine Antwort auf den Handshake: {}", ipc_error_text(reply.error())));
  // The error check runs before the opcode check, so a close frame returns Discord's own reason
  // and not the generic opcode message.
  if (auto accepted = check_discord_reply(reply->opcode, reply->payload); !accepted)
    return message_error(fmt::format("Handshake abgelehnt: {}", accepted.error().text));
  // Only a command frame answers the handshake, whatever another opcode carries.
  if (reply->opcode != ipc_opcode::kFrame)
    return corrupt_error(fmt::format("unerwartete Antwort auf den Handshake: Opcode {}", reply->opcode));
  const json& payload = reply->payload;
  // The handshake succeeds only when the reply's evt is READY; any other evt is named in the
  // error.
  if (payload.is_object() && payload.contains("evt") && payload["evt"] == "READY") return {};
  return corrupt_error(fmt::format("unerwartete Antwort auf den Handshake: {}", string_member_or_dash(payload, "evt")));
}

AppResult<json> send_discord_activity(DiscordIpcClient& client, const DiscordActivity& activity) {
  if (auto sent =
          send_ipc_frame(client, ipc_opcode::kFrame, set_activity_payload(client, discord_activity_json(activity)));
      !sent)
    return io_error(ipc_error_text(sent.error()));
  auto reply = read_ipc_frame(client);
  if (!reply) return io_error(ipc_error_text(reply.error()));
  if (auto accepted = check_discord_reply(reply->opcode, reply->payload); !accepted)
    return std::unexpected(accepted.error());
  // The accepted reply is moved out and returned to the caller.
  json& payload = reply->payload;
  if (payload.is_object() && payload.contains("cmd") && payload["cmd"] == "SET_ACTIVITY") return std::move(payload);
  return corrupt_error(fmt::format("unerwartete Antwort von Discord: {}", string_member_or_dash(payload, "cmd")));
}

void clear_discord_activity(DiscordIpcClient& client) {
  std::expected<void, IpcError> outcome =
      send_ipc_frame(client, ipc_opcode::kFrame, set_activity_payload(client, nullptr));
  if (outcome) {
    // A reply is read only when the request went out. A failed send or a failed read both end in
    // the warning.
    if (auto reply = read_ipc_frame(client); !reply) outcome = std::unexpected(reply.error());
  }
  if (outcome)
    log_info("Discord Rich Presence: activity cleared");
  else
    log_warn(fmt::format("Discord Rich Presence: clearing activity failed: {}", ipc_error_text(outcome.error())));
  // The close frame is sent whatever happened before it.
  send_close_frame(client);
}

void send_close_frame(DiscordIpcClient& client) { (void)send_ipc_frame(client, ipc_opcode::kClose, json::object()); }

// Takes the client by rvalue reference, so the caller gives it up. Its fd reads -1 afterwards.
void close_ipc_client(DiscordIpcClient&& client) { client.close(); }

bool service_pending_input(DiscordIpcClient& client) {
  // Each frame gets its own deadline, unlike read_ipc_frame. The loop stops as soon as nothing is
  // waiting.
  for (int handled = 0; handled <= kMaxSkippedFrames; ++handled) {
    if (client.fd() < 0) return false;
    // input_pending also reports a hang-up. The following read then fails, and the function
    // returns false.
    if (!input_pending(client.fd())) return true;
    const IpcDeadline deadline = deadline_of(client);
    auto raw = read_raw_frame(client, deadline);
    if (!raw) return false;
    if (raw->first == ipc_opcode::kClose) return false;
    // Frames other than PING and close are read and discarded.
    if (raw->first == ipc_opcode::kPing && !write_frame(client, ipc_opcode::kPong, raw->second, deadline)) return false;
  }
  // Discord keeps talking without being asked; let the next exchange sort it out.
  return true;
}
