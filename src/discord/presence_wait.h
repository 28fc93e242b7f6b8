#pragma once
// How the presence thread waits between cycles: for a wake (switch, options, shutdown), for
// something Discord sent on the open connection (a PING, or the connection's end), and while no
// connection exists for a Discord socket to appear, so a Discord that starts again is met at
// once instead of after the back-off.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "discord/presence_state.h"

enum class PresenceWake { Timeout, Woken, Input, SocketAppeared };

struct PresenceWatch {
  int client_fd = -1;         // the connection to watch for input, or -1
  bool socket_folders = false;  // watch the socket folders for a new "discord-ipc-N"
};

using PresenceWait = std::function<PresenceWake(DiscordPresence&, int64_t timeout_ms, const PresenceWatch&)>;

// The real wait over wake_fd, the connection and inotify watches on the existing folders.
PresenceWait socket_watching_wait(std::vector<std::filesystem::path> folders);
