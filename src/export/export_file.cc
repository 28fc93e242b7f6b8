#include "export/export_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/random_uuid.h"

namespace {

AppResult<void> failed(const std::filesystem::path& path, int error) {
  return std::unexpected(
      AppError::message(path.string() + " konnte nicht gespeichert werden: " + std::strerror(error)));
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

AppResult<void> write_export_file(const std::filesystem::path& path, std::string_view bytes) {
  // Hidden, unique and in the same folder, so the rename stays on one file system. Created with
  // 0666 so the user's umask decides the file's mode, as for any new file.
  const std::filesystem::path temp =
      path.parent_path() / ("." + path.filename().string() + "." + random_uuid_v4().substr(0, 8) + ".tmp");
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return failed(path, errno);
  int error = 0;
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return failed(path, error);
  }
  return {};
}
