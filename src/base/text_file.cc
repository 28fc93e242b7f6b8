#include "base/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/text_util.h"

namespace {

constexpr const char* kNotRegularText = "Keine reguläre Datei";

std::string too_large_text(std::size_t max_bytes) {
  if (max_bytes % kMiB == 0) return "Die Datei ist größer als " + std::to_string(max_bytes / kMiB) + " MiB";
  return "Die Datei ist größer als " + std::to_string(max_bytes) + " Bytes";
}

AppResult<std::string> read_open_file(int fd, std::size_t max_bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return message_error(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return message_error(kNotRegularText);
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) return message_error(too_large_text(max_bytes));
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  // The file may grow while it is read, and /proc files report no size: the cap holds for the
  // bytes read.
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return message_error(std::strerror(errno));
    }
    if (n == 0) return out;
    if (static_cast<std::size_t>(n) > max_bytes - out.size()) return message_error(too_large_text(max_bytes));
    out.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

AppResult<std::string> read_binary_file(const std::filesystem::path& path, std::size_t max_bytes) {
  // A device is never opened (opening one can act on it). The descriptor is checked again, as
  // the file may be replaced in between; O_NONBLOCK keeps a FIFO put there meanwhile from
  // waiting for a writer.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return message_error(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return message_error(kNotRegularText);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return message_error(std::strerror(errno));
  AppResult<std::string> out = read_open_file(fd, max_bytes);
  ::close(fd);
  return out;
}

AppResult<std::string> read_text_file(const std::filesystem::path& path, std::size_t max_bytes) {
  auto bytes = read_binary_file(path, max_bytes);
  if (!bytes) return bytes;
  if (!utf8_is_valid(*bytes)) return message_error("Die Datei enthält kein gültiges UTF-8");
  return bytes;
}
