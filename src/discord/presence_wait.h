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
  int client_fd = -1;           // the connection to watch for input, or -1
  bool socket_folders = false;  // report a "discord-ipc-N" that appeared or was replaced
};

using PresenceWait = std::function<PresenceWake(DiscordPresence&, int64_t timeout_ms, const PresenceWatch&)>;

// The real wait over wake_fd, the connection and one inotify watch on the socket folders. The
// watch lives as long as the wait (it starts when this is called), so a socket created, moved
// in, replaced (a new Discord removes the file a killed one left and binds the same path),
// changed or removed while the thread was busy or connected is reported by the next wait that
// asks for it, once. Folders missing now are watched from the wait after they appear.
PresenceWait socket_watching_wait(std::vector<std::filesystem::path> folders);
