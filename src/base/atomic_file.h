#pragma once
// The one way to write a file whole: into a temporary file beside the target (same folder, so the
// rename stays on one file system), flushed to the disk, renamed over the target, then the folder
// flushed. After a crash the name holds the old content or the new one, never a part of either.
// Error texts are the system's plain text ("Permission denied"); callers put their context first.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/app_error.h"

struct AtomicWriteOptions {
  // Exactly this mode; nothing: 0666 less the umask, as for any new file.
  std::optional<mode_t> mode;
};

// A temporary file on its way to its name. Written through write() or, for writers that stream,
// through fd(); an uncommitted one is removed when this goes.
class AtomicFile {
 public:
  // A new hidden file ".<name>.<random>.tmp" in `target`'s folder.
  static AppResult<AtomicFile> create(const std::filesystem::path& target, AtomicWriteOptions options = {});
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  int fd() const { return fd_; }
  const std::filesystem::path& temp_path() const { return temp_; }
  AppResult<void> write(std::string_view bytes);
  // Puts the file at the target, replacing what is there.
  AppResult<void> commit();
  // Puts the file at `name` (in the target's folder) only when nothing is there: false when the
  // name is taken, and the file stays for another try.
  AppResult<bool> commit_new(const std::filesystem::path& name);

 private:
  AtomicFile() = default;
  AppResult<void> finish();
  void discard();

  std::filesystem::path target_, temp_;
  std::optional<mode_t> mode_;
  int fd_ = -1;
  bool done_ = false;
};

// Creates or replaces `path` with `bytes`.
AppResult<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                      AtomicWriteOptions options = {});

// The same last steps for a temporary file another writer made (SQLite's VACUUM INTO) in the
// target's folder: flushed, renamed over `target`, the folder flushed. `temp` is removed when
// that fails.
AppResult<void> move_into_place(const std::filesystem::path& temp, const std::filesystem::path& target);
