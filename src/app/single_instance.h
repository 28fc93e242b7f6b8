#pragma once
// One running instance per user: a lock file plus a Unix socket in $XDG_RUNTIME_DIR (or a private
// 0700 folder of ours under the temp folder). A second start hands its arguments and working
// folder to the first and ends. Only peers of our own user are heard.
//
// The database is guarded separately, by a lock file in the data folder: two starts with different
// runtime folders (or none) still meet there, and only the holder of that lock may track.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/app_error.h"

// The folder for the lock and the socket; created and checked when it is our fallback.
AppResult<std::filesystem::path> instance_runtime_dir();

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
  AppResult<Role> acquire(const std::filesystem::path& dir, const std::string& name);
  // Secondary: sends the start to the primary and waits for its acknowledgement.
  AppResult<void> forward(const ForwardedStart& start) const;
  // Primary: the listening socket (non-blocking) to watch for connections.
  int listen_fd() const { return listen_fd_; }
  // The socket a secondary start talks to; set by acquire.
  const std::filesystem::path& socket_path() const { return socket_path_; }
  // Primary: accepts one pending connection; nothing when it was refused or broken.
  std::optional<ForwardedStart> accept_one() const;

 private:
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::filesystem::path socket_path_;
};

inline constexpr const char* kDataLockFileName = "orrelin.lock";

// An exclusive lock on "orrelin.lock" in the data folder, held until the object ends (or the
// process does). The holder writes its process id and its socket into the file so that a start
// which finds the lock taken can hand over to it.
class DataFolderLock {
 public:
  DataFolderLock() = default;
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;
  ~DataFolderLock();

  enum class Role { Owner, Taken };
  // Creates the folder when missing. Owner: the lock is ours and `socket` (empty when we have
  // none) is announced in it. Taken: another process holds it. An error when no lock is possible.
  AppResult<Role> acquire(const std::filesystem::path& data_dir, const std::filesystem::path& socket);
  // Taken: sends the start to the holder's announced socket, waiting up to about two seconds for
  // the holder to announce one.
  AppResult<void> forward_to_holder(const ForwardedStart& start) const;

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

// Takes the data folder's lock for this process (nothing returned: go on and track), or ends this
// start with the returned exit code: 0 when the running holder took the start over, 1 when it is
// unreachable or no lock can be had. Says why on standard error and in the log.
std::optional<int> claim_data_folder(DataFolderLock& lock, const std::filesystem::path& data_dir,
                                     const std::filesystem::path& socket, const ForwardedStart& start);
