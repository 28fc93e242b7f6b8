/*
 * Creates the installer's file inside a fresh private folder, writes it, and seals it as an
 * executable the caller can start. create tries each base folder in turn through open_below, which
 * makes the locked folder, rejects a noexec file system, creates the file exclusively and reserves
 * room. The first success becomes an InstallerWriter that owns the folder, file and descriptor.
 * Until finish succeeds, dropping the writer removes what was made.
 */
#include "update/private_installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

namespace {

constexpr std::string_view kFolderPrefix = "quellarc-update-";

std::string os_error(std::string_view what, const std::filesystem::path& path, int err) {
  return fmt::format("could not {} {}: {}", what, path.string(), std::strerror(err));
}

struct Opened {
  PrivateInstaller where;
  int fd;
};

// One attempt below `base`.
AppResult<Opened> open_below(std::string_view file_name, const std::filesystem::path& base,
                             std::optional<std::uint64_t> size) {
  std::error_code ec;
  // Errors are ignored here, because a parent that cannot be made shows up as the private folder's
  // failure below.
  std::filesystem::create_directories(base.parent_path(), ec);
  ::mkdir(base.c_str(), 0700);  // a base that exists is kept as it is
  auto made = make_private_folder(base, kFolderPrefix);
  if (!made)
    return io_error(fmt::format("could not create a private folder in {}: {}", base.string(), made.error().text));
  PrivateInstaller out{made->path, made->path / std::string(file_name), std::move(made->lock)};
  // The lock's descriptor is the folder itself, opened without following a link.
  const int dir = out.lock.fd();
  struct statvfs fs {};
  // A failed fstatvfs is not treated as noexec, and the attempt goes on.
  if (::fstatvfs(dir, &fs) == 0 && (fs.f_flag & ST_NOEXEC)) {
    ::rmdir(out.folder.c_str());
    return io_error(fmt::format("{} does not allow running programs (noexec)", base.string()));
  }
  const std::string name(file_name);
  const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) {
    const int err = errno;
    ::rmdir(out.folder.c_str());
    return io_error(os_error("create", out.file, err));
  }
  // Claims the room now, so that a full disk shows before the download rather than midway;
  // a file system that cannot reserve (EOPNOTSUPP) is written to without.
  if (size && *size > 0) {
    // FALLOC_FL_KEEP_SIZE reserves blocks without changing the file's visible size, so writing
    // still starts at offset 0. Failures other than lack of space or quota are ignored.
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(*size)) != 0 &&
        (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)) {
      const int why = errno;
      ::close(fd);
      ::unlinkat(dir, name.c_str(), 0);
      ::rmdir(out.folder.c_str());
      return io_error(os_error(fmt::format("make room for {} bytes in", *size), base, why));
    }
  }
  return Opened{std::move(out), fd};
}

}  // namespace

void remove_update_leftovers(const std::vector<std::filesystem::path>& bases) {
  for (const auto& base : bases) remove_unused_private_folders(base, kFolderPrefix);
}

AppResult<InstallerWriter> InstallerWriter::create(std::string_view file_name,
                                                   const std::vector<std::filesystem::path>& bases,
                                                   std::optional<std::uint64_t> size) {
  // The name is opened relative to the new folder, so a slash, "." or ".." could reach outside it
  // and is refused.
  if (file_name.empty() || file_name.find('/') != std::string_view::npos || file_name == "." || file_name == "..")
    return invalid_error(fmt::format("invalid installer name {}", file_name));
  // This error is returned only when `bases` is empty, since otherwise each failed base's error
  // replaces it.
  AppError last_error = AppError::not_set_up("no folder for the installer");
  for (const auto& base : bases) {
    auto opened = open_below(file_name, base, size);
    if (opened) return InstallerWriter(std::move(opened->where), opened->fd);
    last_error = opened.error();
  }
  return std::unexpected(last_error);
}

InstallerWriter::InstallerWriter(InstallerWriter&& other) noexcept
    : where_(std::move(other.where_)), fd_(other.fd_), owns_(other.owns_) {
  // The moved-from writer keeps no descriptor and no ownership, so its destructor removes nothing.
  other.fd_ = -1;
  other.owns_ = false;
}

InstallerWriter::~InstallerWriter() { discard(); }

void InstallerWriter::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (owns_) remove_private_installer(where_);
  owns_ = false;
}

AppResult<void> InstallerWriter::append(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return invalid_error(fmt::format("{} is closed", where_.file.string()));
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop continues from where it stopped, and an
  // interrupted call is retried.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_error(os_error("write", where_.file, errno));
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

AppResult<PrivateInstaller> InstallerWriter::finish() {
  if (fd_ < 0) return invalid_error(fmt::format("{} is closed", where_.file.string()));
  std::optional<std::string> why;
  if (::fsync(fd_) != 0)
    why = os_error("write", where_.file, errno);
  else if (::fchmod(fd_, 0700) != 0)
    why = os_error("make executable", where_.file, errno);
  // A writable descriptor left open would keep the file from being started (ETXTBSY).
  const int closed = ::close(fd_);
  const int close_errno = errno;
  fd_ = -1;
  if (!why && closed != 0) why = os_error("write", where_.file, close_errno);
  if (why) {
    // owns_ is still true here, so discard removes the file and the folder.
    discard();
    return io_error(std::move(*why));
  }
  // Ownership, lock included, passes to the returned PrivateInstaller, and the destructor then
  // finds nothing to close or remove.
  owns_ = false;
  return std::move(where_);
}

// The file goes first, because rmdir succeeds only on an empty folder.
void remove_private_installer(const PrivateInstaller& installer) {
  ::unlink(installer.file.c_str());
  ::rmdir(installer.folder.c_str());
}
