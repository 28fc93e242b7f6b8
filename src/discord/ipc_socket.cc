/*
 * Finds and opens the Discord client's Unix socket and moves bytes over it without ever blocking
 * past a deadline. Candidate folders come from environment variables plus /tmp, each with the
 * sandbox sub-folders, and each folder yields ten numbered socket names. A candidate is used only
 * if lstat shows a socket owned by the current user and the connected peer has the same uid. The
 * socket is non-blocking, so send_all and recv_exact loop on partial transfers and use poll to
 * wait for readiness until the deadline.
 */
#include "discord/ipc_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr const char* kBaseVariables[] = {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"};
constexpr const char* kSandboxFolders[] = {"app/com.discordapp.Discord", "snap.discord"};
constexpr int kSocketCount = 10;

int remaining_ms(IpcDeadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // A past deadline gives 0, so poll returns at once instead of waiting forever on a negative
  // timeout.
  return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

// Waits for `events` until the deadline; false when it passed or polling failed.
bool wait_ready(int fd, short events, IpcDeadline deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, remaining_ms(deadline));
    if (n > 0) return true;
    if (n == 0) return false;
    // After EINTR the loop polls again with the remaining time recomputed, so interruptions do not
    // extend the deadline.
    if (errno != EINTR) return false;
  }
}

bool owned_socket(const fs::path& path) {
  struct stat st {};
  // lstat does not follow symlinks, so a link pointing at someone else's socket is rejected.
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

bool peer_is_us(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::getuid();
}

std::optional<UniqueFd> connect_socket(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // The path plus its terminating NUL must fit sun_path; longer paths are skipped rather than
  // truncated.
  if (text.size() >= sizeof addr.sun_path) return std::nullopt;
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return std::nullopt;
  // A listener with a full backlog answers EAGAIN here instead of blocking.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return std::nullopt;
  // The peer check happens after connecting, because the credentials belong to the listener rather
  // than to the file.
  if (!peer_is_us(fd.get())) return std::nullopt;
  return fd;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // The self-check keeps self-assignment from closing the descriptor it is about to keep.
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::vector<fs::path> discord_socket_folders() {
  std::vector<fs::path> bases;
  auto add_base = [&](fs::path p) {
    p = p.lexically_normal();
    // Removes a trailing slash, so "/run/user/1000/" and "/run/user/1000" compare equal, while "/"
    // stays as it is.
    if (!p.has_filename() && p != p.root_path()) p = p.parent_path();
    // Duplicates are dropped, keeping the earliest position; TMPDIR=/tmp leaves /tmp at TMPDIR's
    // place only.
    for (const auto& b : bases)
      if (b == p) return;
    bases.push_back(std::move(p));
  };
  for (const char* name : kBaseVariables)
    if (const char* value = std::getenv(name); value && *value) add_base(value);
  add_base("/tmp");
  std::vector<fs::path> folders;
  for (const auto& base : bases) {
    folders.push_back(base);
    for (const char* sub : kSandboxFolders) folders.push_back(base / sub);
  }
  return folders;
}

std::vector<fs::path> discord_socket_paths(const std::vector<fs::path>& folders) {
  std::vector<fs::path> paths;
  for (const auto& folder : folders)
    for (int n = 0; n < kSocketCount; ++n) paths.push_back(folder / ("discord-ipc-" + std::to_string(n)));
  return paths;
}

std::optional<UniqueFd> open_discord_socket(const std::vector<fs::path>& folders) {
  for (const auto& path : discord_socket_paths(folders)) {
    if (!owned_socket(path)) continue;
    // The first candidate that passes both checks wins; later ones are never tried.
    if (auto fd = connect_socket(path)) return fd;
  }
  return std::nullopt;
}

bool send_all(int fd, const void* data, std::size_t size, IpcDeadline deadline) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      p += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // When the buffer is full the function waits for writability; a timeout, a poll failure or a
    // zero-byte send all end in false.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(fd, POLLOUT, deadline)) continue;
    return false;
  }
  return true;
}

bool recv_exact(int fd, void* data, std::size_t size, IpcDeadline deadline) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::recv(fd, p, size, MSG_DONTWAIT);
    if (n > 0) {
      p += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    // End of stream before the full count means the frame is incomplete.
    if (n == 0) return false;  // the peer closed
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(fd, POLLIN, deadline)) continue;
    return false;
  }
  return true;
}

bool input_pending(int fd) {
  pollfd p{fd, POLLIN, 0};
  // A zero timeout makes this a pure check. poll also flags a hang-up or error even though only
  // POLLIN was requested.
  return ::poll(&p, 1, 0) > 0;
}
