#pragma once
// The Discord client's local sockets on Linux: where to look for "discord-ipc-0" .. "-9", how to
// open one safely, and byte I/O with a deadline.
//
// Folders, in search order: $XDG_RUNTIME_DIR, $TMPDIR, $TMP, $TEMP (each when set and not
// empty) and /tmp, each once; within each the folder itself, then its Flatpak
// ("app/com.discordapp.Discord") and Snap ("snap.discord") sub-folders; within a folder the
// numbers 0 to 9. A socket counts only when `lstat` shows a socket owned by our user and the
// peer behind it runs as our user (SO_PEERCRED): in a shared folder like /tmp another user could
// otherwise plant a socket and read what the presence sends.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

std::vector<std::filesystem::path> discord_socket_folders();
// The candidate socket paths in search order.
std::vector<std::filesystem::path> discord_socket_paths(const std::vector<std::filesystem::path>& folders);

// An open file descriptor, closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset();

 private:
  int fd_ = -1;
};

// The first candidate that is ours and accepts a connection, as a non-blocking stream socket.
std::optional<UniqueFd> open_discord_socket(const std::vector<std::filesystem::path>& folders);

using IpcDeadline = std::chrono::steady_clock::time_point;
// Whole buffers or false: on a failure, the peer's end, or when the deadline passes. Writes
// never raise SIGPIPE.
bool send_all(int fd, const void* data, std::size_t size, IpcDeadline deadline);
bool recv_exact(int fd, void* data, std::size_t size, IpcDeadline deadline);
// Whether reading would not block now: data, the peer's end or an error waits.
bool input_pending(int fd);
