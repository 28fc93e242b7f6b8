#include "base/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "base/mutex.h"

namespace {

struct LogTarget {
  Mutex mutex;
  std::filesystem::path path GUARDED_BY(mutex);
  int fd GUARDED_BY(mutex) = -1;  // -1: not logging
};

LogTarget& target() {
  static LogTarget* t = new LogTarget();  // never destroyed: threads may log during exit
  return *t;
}

int open_append(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

void write_whole(int fd, const std::string& text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n <= 0) break;
    data += n;
    left -= static_cast<size_t>(n);
  }
}

// Control characters of a text are written as escapes, so no text can move the cursor of a
// terminal showing the log, hide what follows or cut a line with a carriage return. A line feed
// stays: a fatal error's description spans several lines.
void append_escaped(std::string& line, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    unsigned code = c;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      code = static_cast<unsigned char>(text[++i]);  // U+0080 to U+009F
    } else if ((c >= 0x20 && c != 0x7F) || c == '\n') {
      line += static_cast<char>(c);
      continue;
    }
    if (code == '\r') {
      line += "\\r";
    } else if (code == '\t') {
      line += "\\t";
    } else {
      line += "\\u00";
      line += kHex[code >> 4];
      line += kHex[code & 0xF];
    }
  }
}

std::string format_line(std::string_view level, std::string_view text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line;
  line.reserve(text.size() + 32);
  line += stamp;
  line += ' ';
  line += level;
  for (size_t i = level.size(); i < 5; ++i) line += ' ';
  line += ' ';
  append_escaped(line, text);
  line += '\n';
  return line;
}

}  // namespace

bool log_install(const std::filesystem::path& log_file) {
  int fd = open_append(log_file);
  auto& t = target();
  MutexLock lock(t.mutex);
  if (t.fd >= 0) ::close(t.fd);
  t.fd = fd;
  t.path = log_file;
  return fd >= 0;
}

void log_uninstall() {
  auto& t = target();
  MutexLock lock(t.mutex);
  if (t.fd >= 0) ::close(t.fd);
  t.fd = -1;
}

std::optional<std::filesystem::path> log_target_path() {
  auto& t = target();
  MutexLock lock(t.mutex);
  if (t.fd < 0) return std::nullopt;
  return t.path;
}

void log_line(std::string_view level, std::string_view text) {
  const std::string line = format_line(level, text);
  auto& t = target();
  MutexLock lock(t.mutex);
  if (t.fd < 0) return;

  struct stat st {};
  if (::fstat(t.fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) > kLogRotateBytes) {
    const auto old_path = std::filesystem::path(t.path).replace_filename("orrelin.old.log");
    std::error_code ec;
    std::filesystem::remove(old_path, ec);
    // A move that fails (a read-only folder, say) leaves the file in place: the reopen below
    // gets it again, its lines go on into it, and the next line tries the rotation again.
    std::filesystem::rename(t.path, old_path, ec);
    int fd = open_append(t.path);
    if (fd < 0) {
      ::close(t.fd);
      t.fd = -1;
      return;
    }
    ::close(t.fd);
    t.fd = fd;
  }

  // One write per line keeps lines whole for other readers of the file too.
  write_whole(t.fd, line);
}
