#include "update/private_installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

namespace {

std::string os_error(std::string_view what, const std::filesystem::path& path, int err) {
  return fmt::format("could not {} {}: {}", what, path.string(), std::strerror(err));
}

std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error("write", path, errno));
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return std::unexpected(os_error("write", path, errno));
  if (::fchmod(fd, 0700) != 0) return std::unexpected(os_error("make executable", path, errno));
  return {};
}

// One attempt below `base`.
std::expected<PrivateInstaller, std::string> write_below(std::span<const std::uint8_t> bytes, std::string_view file_name,
                                                         const std::filesystem::path& base) {
  std::error_code ec;
  std::filesystem::create_directories(base.parent_path(), ec);
  ::mkdir(base.c_str(), 0700);  // a base that exists is kept as it is
  std::string pattern = (base / "quellarc-update-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return std::unexpected(os_error("create a private folder in", base, errno));
  PrivateInstaller out{pattern, std::filesystem::path(pattern) / std::string(file_name)};

  const int dir = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) {
    const int err = errno;
    ::rmdir(pattern.c_str());
    return std::unexpected(os_error("open", out.folder, err));
  }
  struct statvfs fs{};
  if (::fstatvfs(dir, &fs) == 0 && (fs.f_flag & ST_NOEXEC)) {
    ::close(dir);
    ::rmdir(pattern.c_str());
    return std::unexpected(fmt::format("{} does not allow running programs (noexec)", base.string()));
  }
  const std::string name(file_name);
  const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) {
    const int err = errno;
    ::close(dir);
    ::rmdir(pattern.c_str());
    return std::unexpected(os_error("create", out.file, err));
  }
  auto written = write_all(fd, bytes, out.file);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    const std::string why = written ? os_error("write", out.file, errno) : written.error();
    ::unlinkat(dir, name.c_str(), 0);
    ::close(dir);
    ::rmdir(pattern.c_str());
    return std::unexpected(why);
  }
  ::close(dir);
  return out;
}

}  // namespace

std::expected<PrivateInstaller, std::string> write_private_installer(std::span<const std::uint8_t> bytes,
                                                                     std::string_view file_name,
                                                                     const std::vector<std::filesystem::path>& bases) {
  if (file_name.empty() || file_name.find('/') != std::string_view::npos || file_name == "." || file_name == "..")
    return std::unexpected(fmt::format("invalid installer name {}", file_name));
  std::string last_error = "no folder for the installer";
  for (const auto& base : bases) {
    auto written = write_below(bytes, file_name, base);
    if (written) return written;
    last_error = written.error();
  }
  return std::unexpected(last_error);
}

void remove_private_installer(const PrivateInstaller& installer) {
  ::unlink(installer.file.c_str());
  ::rmdir(installer.folder.c_str());
}
