#include "discord/presence_wait.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <string_view>

#include "discord/ipc_socket.h"

namespace fs = std::filesystem;

namespace {

UniqueFd watch_folders(const std::vector<fs::path>& folders) {
  UniqueFd fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!fd) return fd;
  bool any = false;
  for (const auto& folder : folders)
    any |= ::inotify_add_watch(fd.get(), folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR) >= 0;
  if (!any) fd.reset();
  return fd;
}

// Drains the inotify queue; true when a "discord-ipc-" entry appeared.
bool socket_created(int fd) {
  bool seen = false;
  alignas(inotify_event) std::array<char, 4096> buf{};
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n <= 0) return seen;
    for (ssize_t off = 0; off < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buf.data() + off);
      if (event->len > 0 && std::string_view(event->name).starts_with("discord-ipc-")) seen = true;
      off += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

PresenceWake wait_once(DiscordPresence& presence, int64_t timeout_ms, const PresenceWatch& watch,
                       const std::vector<fs::path>& folders) {
  if (presence.wake_fd < 0) {
    return wait_for_discord_wakeup(presence, timeout_ms) ? PresenceWake::Woken : PresenceWake::Timeout;
  }
  if (take_discord_wakeup(presence)) return PresenceWake::Woken;
  UniqueFd sockets = watch.socket_folders ? watch_folders(folders) : UniqueFd();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    fds[count++] = {presence.wake_fd, POLLIN, 0};
    const nfds_t client_at = watch.client_fd >= 0 ? count : fds.size();
    if (watch.client_fd >= 0) fds[count++] = {watch.client_fd, POLLIN, 0};
    const nfds_t sockets_at = sockets ? count : fds.size();
    if (sockets) fds[count++] = {sockets.get(), POLLIN, 0};

    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int n = ::poll(fds.data(), count, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (n < 0 && errno != EINTR) return PresenceWake::Timeout;
    if (take_discord_wakeup(presence)) return PresenceWake::Woken;
    if (n > 0 && client_at < count && fds[client_at].revents != 0) return PresenceWake::Input;
    if (n > 0 && sockets_at < count && fds[sockets_at].revents != 0 && socket_created(sockets.get()))
      return PresenceWake::SocketAppeared;
    if (std::chrono::steady_clock::now() >= deadline) return PresenceWake::Timeout;
  }
}

}  // namespace

PresenceWait socket_watching_wait(std::vector<fs::path> folders) {
  return [folders = std::move(folders)](DiscordPresence& presence, int64_t timeout_ms, const PresenceWatch& watch) {
    return wait_once(presence, timeout_ms, watch, folders);
  };
}
