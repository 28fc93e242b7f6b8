#pragma once
// One running instance per user: a lock file plus a Unix socket in $XDG_RUNTIME_DIR (or a private
// 0700 folder of ours under the temp folder). A second start hands its arguments and working
// folder to the first and ends. Only peers of our own user are heard.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The folder for the lock and the socket; created and checked when it is our fallback.
std::expected<std::filesystem::path, std::string> instance_runtime_dir();

struct ForwardedStart {
  std::vector<std::string> args;
  std::string cwd;
};

class SingleInstance {
 public:
  SingleInstance() = default;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance();

  enum class Role { Primary, Secondary };
  // Takes the lock and listens (Primary), or finds another instance holding it (Secondary).
  std::expected<Role, std::string> acquire(const std::filesystem::path& dir,
                                           const std::string& name);
  // Secondary: sends the start to the primary and waits for its acknowledgement.
  std::expected<void, std::string> forward(const ForwardedStart& start) const;
  // Primary: the listening socket (non-blocking) to watch for connections.
  int listen_fd() const { return listen_fd_; }
  // Primary: accepts one pending connection; nothing when it was refused or broken.
  std::optional<ForwardedStart> accept_one() const;

 private:
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::filesystem::path socket_path_;
};
