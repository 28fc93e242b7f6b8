#pragma once
// The downloaded installer on disk: a folder of our own made by mkdtemp (0700, never an
// existing one) and the file created inside it exclusively, without following links, mode
// 0700. A folder on a file system mounted noexec, or without room for the announced size, is
// given up for the next base folder. The folder stays locked while it is in use (base/private_folder.h):
// from its making through the download to the installer started from it, which keeps the lock
// until it ends.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_error.h"
#include "base/private_folder.h"

struct PrivateInstaller {
  std::filesystem::path folder;
  std::filesystem::path file;
  FolderLock lock;
};

// An installer being written piece by piece. Dropped before `finish` succeeded, it removes its
// file and folder, so a failed download leaves nothing behind.
class InstallerWriter {
 public:
  // A new private folder below the first usable base (a missing base is created, 0700) with the
  // empty file `file_name` in it; `size`, when known, is reserved there. The error names the
  // last failure.
  static AppResult<InstallerWriter> create(std::string_view file_name, const std::vector<std::filesystem::path>& bases,
                                           std::optional<std::uint64_t> size = std::nullopt);
  InstallerWriter(InstallerWriter&& other) noexcept;
  InstallerWriter& operator=(InstallerWriter&&) = delete;
  InstallerWriter(const InstallerWriter&) = delete;
  ~InstallerWriter();

  AppResult<void> append(std::span<const std::uint8_t> bytes);
  // Flushes the file to disk and closes it; after this the writer owns nothing.
  AppResult<PrivateInstaller> finish();

 private:
  InstallerWriter(PrivateInstaller where, int fd) : where_(std::move(where)), fd_(fd) {}
  void discard();

  PrivateInstaller where_;
  int fd_ = -1;
  bool owns_ = true;
};

// Removes the file and the folder that InstallerWriter made, and nothing else.
void remove_private_installer(const PrivateInstaller& installer);

// Removes what earlier updates left below `bases`: the started installer keeps its folder until
// it ends, so a later start clears it. Only folders named as InstallerWriter names them that
// belong to this user and that no running download or installer holds locked, and in them only
// files; a link is never followed, a folder that holds a folder stays.
void remove_update_leftovers(const std::vector<std::filesystem::path>& bases);
