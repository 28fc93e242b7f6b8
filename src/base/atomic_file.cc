/*
 * Writes files so a name holds either its old or its whole new content: data goes to a uniquely
 * named hidden temp file in the target's folder, is flushed with fsync, renamed into place, and
 * the folder is flushed. An AtomicFile moves through create, write, then commit or commit_new;
 * finish closes the descriptor before either rename, and discard, run by the destructor and on
 * failures, unlinks the temp file unless done_ says it was placed, removed or never created. A
 * moved-from object is marked done so it removes nothing.
 */
#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "base/random_uuid.h"

namespace fs = std::filesystem;

namespace {

std::unexpected<AppError> os_failure(int err) { return io_error(std::strerror(err)); }

fs::path folder_of(const fs::path& file) {
  const fs::path parent = file.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// Makes the rename itself durable. Best effort: the file is in place already, and some file
// systems refuse fsync on a folder.
void sync_folder(const fs::path& file) {
  const int fd = ::open(folder_of(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// 0, EEXIST or another errno.
int rename_no_replace(const fs::path& from, const fs::path& to) {
  // RENAME_NOREPLACE makes the rename fail with EEXIST on an existing name; EINVAL or ENOSYS mean
  // the flag or call is unsupported, which leads to the link fallback.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a hard link fails just as atomically on an existing name.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

AppResult<AtomicFile> AtomicFile::create(const fs::path& target, AtomicWriteOptions options) {
  AtomicFile file;
  file.target_ = target;
  file.mode_ = options.mode;
  // Hidden and unique; 0666 lets the umask decide unless a mode is given.
  for (int attempt = 0;; ++attempt) {
    file.temp_ = folder_of(target) / ("." + target.filename().string() + "." + random_uuid_v4().substr(0, 8) + ".tmp");
    // O_EXCL makes the open fail rather than reuse a file that already has this name.
    file.fd_ = ::open(file.temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file.fd_ >= 0) break;
    if (errno != EEXIST || attempt == 8) {
      const int err = errno;
      file.done_ = true;  // nothing of ours to remove
      return os_failure(err);
    }
  }
  return file;
}

// The source is left with fd -1 and done true, so its destructor neither closes nor unlinks
// anything.
AtomicFile::AtomicFile(AtomicFile&& o) noexcept
    : target_(std::move(o.target_)),
      temp_(std::move(o.temp_)),
      mode_(o.mode_),
      fd_(std::exchange(o.fd_, -1)),
      done_(std::exchange(o.done_, true)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& o) noexcept {
  if (this != &o) {
    // The temp file this object holds is discarded first so it is not left behind.
    discard();
    target_ = std::move(o.target_);
    temp_ = std::move(o.temp_);
    mode_ = o.mode_;
    fd_ = std::exchange(o.fd_, -1);
    done_ = std::exchange(o.done_, true);
  }
  return *this;
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!done_) ::unlink(temp_.c_str());
  done_ = true;
}

AppResult<void> AtomicFile::write(std::string_view bytes) {
  if (fd_ < 0) return os_failure(EBADF);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes is reported as ENOSPC so the loop cannot spin forever.
    if (n <= 0) return os_failure(n == 0 ? ENOSPC : errno);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

AppResult<void> AtomicFile::finish() {
  // done_ means placed, discarded or never created: there is nothing to finish.
  if (done_) return os_failure(EBADF);
  if (fd_ < 0) return {};  // finished by an earlier commit_new that found the name taken
  int err = 0;
  // fchmod on the open file sets the mode exactly, since the mode given to open is reduced by the
  // umask.
  if (mode_ && ::fchmod(fd_, *mode_) != 0) err = errno;
  if (err == 0 && ::fsync(fd_) != 0) err = errno;
  // close runs even after an earlier error so the descriptor is released; only the first error is
  // reported.
  if (::close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  if (err != 0) {
    discard();
    return os_failure(err);
  }
  return {};
}

AppResult<void> AtomicFile::commit() {
  if (auto f = finish(); !f) return f;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    discard();
    return os_failure(err);
  }
  done_ = true;
  sync_folder(target_);
  return {};
}

AppResult<bool> AtomicFile::commit_new(const fs::path& name) {
  if (auto f = finish(); !f) return std::unexpected(f.error());
  const int err = rename_no_replace(temp_, name);
  // On EEXIST fd_ is already -1 and done_ still false, so the temp file stays and a later
  // commit_new skips straight past finish.
  if (err == EEXIST) return false;
  if (err != 0) {
    discard();
    return os_failure(err);
  }
  done_ = true;
  sync_folder(name);
  return true;
}

AppResult<void> write_file_atomically(const fs::path& path, std::string_view bytes, AtomicWriteOptions options) {
  auto file = AtomicFile::create(path, options);
  if (!file) return std::unexpected(file.error());
  if (auto w = file->write(bytes); !w) return w;
  return file->commit();
}

AppResult<void> move_into_place(const fs::path& temp, const fs::path& target) {
  int err = 0;
  const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  // O_NOFOLLOW refuses a temp path that is a symbolic link; on any failure, a failed open
  // included, the temp file is removed.
  if (fd < 0 || ::fsync(fd) != 0) err = errno;
  if (fd >= 0) ::close(fd);
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return os_failure(err);
  }
  sync_folder(target);
  return {};
}
