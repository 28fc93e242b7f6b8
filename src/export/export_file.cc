#include "export/export_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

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

// Hidden, unique and in the target's folder, so the rename stays on one file system. Created with
// 0666 so the user's umask decides the file's mode, as for any new file. `fill` writes the
// content to the descriptor and gives 0 or an error number. 0 or the error number.
int write_temp_beside(const std::filesystem::path& path, const std::function<int(int fd)>& fill,
                      std::filesystem::path& temp) {
  temp = path.parent_path() / ("." + path.filename().string() + "." + random_uuid_v4().substr(0, 8) + ".tmp");
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int error = fill(fd);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) ::unlink(temp.c_str());
  return error;
}

int write_temp_beside(const std::filesystem::path& path, std::string_view bytes, std::filesystem::path& temp) {
  return write_temp_beside(path, [bytes](int fd) { return write_all(fd, bytes) ? 0 : errno; }, temp);
}

// Stands for "the content failed, not the file": no errno is negative.
constexpr int kFillFailed = -1;

// Moves `temp` to `path` unless `path` exists: 0, EEXIST or another errno.
int rename_no_replace(const std::filesystem::path& temp, const std::filesystem::path& path) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a hard link fails just as atomically on an existing name.
  if (::link(temp.c_str(), path.c_str()) != 0) return errno;
  ::unlink(temp.c_str());
  return 0;
}

std::string numbered_name(const std::string& file_name, int n) {
  if (n == 1) return file_name;
  const std::filesystem::path name(file_name);
  return name.stem().string() + " (" + std::to_string(n) + ")" + name.extension().string();
}

}  // namespace

AppResult<void> write_export_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path temp;
  int error = write_temp_beside(path, bytes, temp);
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) {
    error = errno;
    ::unlink(temp.c_str());
  }
  if (error != 0) return failed(path, error);
  return {};
}

ExportStream::ExportStream(std::function<bool(std::string_view)> sink) : sink_(std::move(sink)) {
  buffer_.reserve(kChunk + (kChunk >> 2));
}

bool ExportStream::flush() {
  if (!failed_ && !buffer_.empty()) failed_ = !sink_(buffer_);
  buffer_.clear();
  return !failed_;
}

AppResult<void> write_export_file(const std::filesystem::path& path,
                                  const std::function<AppResult<void>(ExportStream&)>& fill) {
  std::filesystem::path temp;
  AppResult<void> filled;
  int error = write_temp_beside(
      path,
      [&](int fd) {
        int write_error = 0;
        ExportStream stream([&](std::string_view piece) {
          if (write_all(fd, piece)) return true;
          write_error = errno;
          return false;
        });
        filled = fill(stream);
        if (filled) stream.flush();
        if (write_error != 0) return write_error;
        return filled ? 0 : kFillFailed;
      },
      temp);
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) {
    error = errno;
    ::unlink(temp.c_str());
  }
  if (error == kFillFailed) return std::unexpected(filled.error());
  if (error != 0) return failed(path, error);
  return {};
}

AppResult<std::filesystem::path> write_new_export_file(const std::filesystem::path& folder,
                                                       const std::string& file_name, std::string_view bytes) {
  std::filesystem::path temp;
  if (const int error = write_temp_beside(folder / file_name, bytes, temp); error != 0)
    return std::unexpected(failed(folder / file_name, error).error());
  for (int n = 1;; ++n) {
    const std::filesystem::path path = folder / numbered_name(file_name, n);
    const int error = rename_no_replace(temp, path);
    if (error == 0) return path;
    if (error != EEXIST || n == 9999) {
      ::unlink(temp.c_str());
      return std::unexpected(failed(path, error).error());
    }
  }
}
