#include "discord/presence_wait.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string_view>

#include "discord/ipc_socket.h"

namespace fs = std::filesystem;

namespace {

// Every way a name can start or stop standing for a socket: bind, rename into place, a change of
// owner or mode, unlink (a new Discord removes the file a killed one left before it binds).
constexpr uint32_t kSocketEvents = IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR;

bool socket_name(std::string_view name) { return name.starts_with("discord-ipc-"); }

bool holds_socket_name(const fs::path& folder) {
  for (const fs::path& path : discord_socket_paths({folder})) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return true;
  }
  return false;
}

class SocketFolderWatch {
 public:
  explicit SocketFolderWatch(std::vector<fs::path> folders)
      : folders_(std::move(folders)), watches_(folders_.size(), -1), fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    add_missing(false);
  }

  // Readable when events wait; -1 without inotify.
  int fd() const { return fd_.get(); }

  // Watches folders that appeared since; one that already holds a socket name counts as a change.
  void add_missing(bool report = true) {
    if (!fd_) return;
    for (size_t i = 0; i < folders_.size(); ++i) {
      if (watches_[i] >= 0) continue;
      watches_[i] = ::inotify_add_watch(fd_.get(), folders_[i].c_str(), kSocketEvents);
      if (watches_[i] >= 0 && report && holds_socket_name(folders_[i])) changed_ = true;
    }
  }

  // Reads every queued event into the change flag.
  void drain() {
    if (!fd_) return;
    alignas(inotify_event) std::array<char, 4096> buf{};
    for (;;) {
      const ssize_t n = ::read(fd_.get(), buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      for (ssize_t off = 0; off < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buf.data() + off);
        off += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        // Lost events may have held the one that matters.
        if (event->mask & IN_Q_OVERFLOW) changed_ = true;
        if (event->mask & IN_IGNORED) forget(event->wd);
        if (event->len > 0 && !(event->mask & IN_ISDIR) && socket_name(event->name)) changed_ = true;
      }
    }
  }

  bool take_change() { return std::exchange(changed_, false); }

 private:
  // The folder itself was removed: watch it again once it is back.
  void forget(int wd) {
    for (int& w : watches_)
      if (w == wd) w = -1;
  }

  std::vector<fs::path> folders_;
  std::vector<int> watches_;
  UniqueFd fd_;
  bool changed_ = false;
};

PresenceWake wait_once(DiscordPresence& presence, int64_t timeout_ms, const PresenceWatch& watch,
                       SocketFolderWatch& sockets) {
  if (take_discord_wakeup(presence)) return PresenceWake::Woken;
  sockets.add_missing();
  sockets.drain();
  if (watch.socket_folders && sockets.take_change()) return PresenceWake::SocketAppeared;
  if (presence.wake_fd < 0) {
    return wait_for_discord_wakeup(presence, timeout_ms) ? PresenceWake::Woken : PresenceWake::Timeout;
  }
  // While connected the folders are not polled (a busy /tmp would wake the thread for nothing);
  // their events wait in the queue for the next wait.
  const int sockets_fd = watch.socket_folders ? sockets.fd() : -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    fds[count++] = {presence.wake_fd, POLLIN, 0};
    const nfds_t client_at = watch.client_fd >= 0 ? count : fds.size();
    if (watch.client_fd >= 0) fds[count++] = {watch.client_fd, POLLIN, 0};
    const nfds_t sockets_at = sockets_fd >= 0 ? count : fds.size();
    if (sockets_fd >= 0) fds[count++] = {sockets_fd, POLLIN, 0};

    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int n = ::poll(fds.data(), count, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (n < 0 && errno != EINTR) return PresenceWake::Timeout;
    if (take_discord_wakeup(presence)) return PresenceWake::Woken;
    if (n > 0 && client_at < count && fds[client_at].revents != 0) return PresenceWake::Input;
    if (n > 0 && sockets_at < count && fds[sockets_at].revents != 0) {
      sockets.drain();
      if (sockets.take_change()) return PresenceWake::SocketAppeared;
    }
    if (std::chrono::steady_clock::now() >= deadline) return PresenceWake::Timeout;
  }
}

}  // namespace

PresenceWait socket_watching_wait(std::vector<fs::path> folders) {
  // Shared by the copies of the environment; only the presence thread waits.
  auto sockets = std::make_shared<SocketFolderWatch>(std::move(folders));
  return [sockets](DiscordPresence& presence, int64_t timeout_ms, const PresenceWatch& watch) {
    return wait_once(presence, timeout_ms, watch, *sockets);
  };
}
