#pragma once
// Folders of our own in a temporary folder that other processes of the user share (a second
// instance with another data folder, a second setup program): made by mkdtemp (0700) and locked
// (flock on the folder itself) for as long as they are in use, so that clearing what ended runs
// left behind passes over a folder another process still downloads into or runs a program from.
#include <expected>
#include <filesystem>
#include <string_view>

#include "base/app_error.h"

// The lock on one folder: held until this object goes, and beyond that for as long as a program
// that keeps the descriptor (SubprocessOptions::keep_fds) runs.
class FolderLock {
 public:
  FolderLock() = default;
  explicit FolderLock(int fd) : fd_(fd) {}
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  // The folder's descriptor (opened O_DIRECTORY), -1 when none is held.
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

struct PrivateFolder {
  std::filesystem::path path;
  FolderLock lock;
};

// A new folder `prefix` + six letters or digits below the existing folder `base`, locked before
// it is handed out. The error text is the system's ("Permission denied (os error 13)").
AppResult<PrivateFolder> make_private_folder(const std::filesystem::path& base, std::string_view prefix);

// Removes what ended runs left below `base`: folders named as make_private_folder names them that
// belong to this user and that nobody holds locked; in them only files, then the folder when that
// left it empty. A link is never followed; a folder that holds a folder stays.
void remove_unused_private_folders(const std::filesystem::path& base, std::string_view prefix);
