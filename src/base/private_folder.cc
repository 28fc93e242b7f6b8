#include "base/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "base/os_error.h"

namespace {

constexpr std::size_t kRandomChars = 6;  // mkdtemp's XXXXXX
// A clearing run takes a folder that was just made before its maker could lock it only in a
// narrow window; a few fresh names are plenty.
constexpr int kMakeAttempts = 4;

bool private_name(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kRandomChars || !name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size()))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

std::vector<std::string> names_in(int dir_fd) {
  std::vector<std::string> names;
  const int fd = ::dup(dir_fd);
  if (fd < 0) return names;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// Whether the folder open as `fd` is still linked where it was made (a removed folder has no links).
bool still_there(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

// One folder below `base_fd` when nobody holds it: its files, then the folder itself when that
// left it empty. The lock is held meanwhile, so its maker cannot take it up half removed.
void remove_unused(int base_fd, const std::string& name) {
  struct stat st {};
  if (::fstatat(base_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != ::geteuid())
    return;
  FolderLock dir(::openat(base_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.fd() < 0) return;
  struct stat opened {};
  // The folder looked at is the folder opened, not one put in its place meanwhile.
  if (::fstat(dir.fd(), &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) return;
  if (::flock(dir.fd(), LOCK_EX | LOCK_NB) != 0 || !still_there(dir.fd())) return;
  for (const std::string& entry : names_in(dir.fd())) {
    struct stat inner {};
    if (::fstatat(dir.fd(), entry.c_str(), &inner, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(inner.st_mode))
      ::unlinkat(dir.fd(), entry.c_str(), 0);
  }
  ::unlinkat(base_fd, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

AppResult<PrivateFolder> make_private_folder(const std::filesystem::path& base, std::string_view prefix) {
  int err = 0;
  for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
    std::string pattern = (base / (std::string(prefix) + std::string(kRandomChars, 'X'))).string();
    if (!::mkdtemp(pattern.data())) return io_error(os_error_text(errno));
    FolderLock lock(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (lock.fd() < 0) {
      // Removed by a clearing run before it could be opened: another name.
      err = errno;
      continue;
    }
    if (::flock(lock.fd(), LOCK_EX | LOCK_NB) == 0 && still_there(lock.fd()))
      return PrivateFolder{std::move(pattern), std::move(lock)};
    // A clearing run holds it and removes it, or has removed it already.
    err = EBUSY;
  }
  return io_error(os_error_text(err));
}

void remove_unused_private_folders(const std::filesystem::path& base, std::string_view prefix) {
  const int base_fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (base_fd < 0) return;
  for (const std::string& name : names_in(base_fd))
    if (private_name(name, prefix)) remove_unused(base_fd, name);
  ::close(base_fd);
}
