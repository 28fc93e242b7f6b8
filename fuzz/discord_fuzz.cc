// libFuzzer target: what the presence reads from the Discord socket: the input is everything the
// peer sends (frames of opcode, length and JSON) before it stops, read through a handshake, one
// SET_ACTIVITY exchange and the idle check.
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "discord/ipc_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) != 0) return 0;
  const UniqueFd peer(fds[1]);
  IpcOptions options;
  options.folders = {};
  options.timeout = std::chrono::milliseconds(200);
  options.pid = 1;
  DiscordIpcClient client(UniqueFd(fds[0]), "1234567890123456789", options);
  // At most 64 KiB (-max_len): it fits the socket's buffer.
  if (::send(peer.get(), data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) return 0;
  ::shutdown(peer.get(), SHUT_WR);
  (void)discord_handshake(client);
  DiscordActivity activity;
  activity.details = "Spiel";
  activity.state = "Steam";
  (void)send_discord_activity(client, activity);
  (void)service_pending_input(client);
  return 0;
}
