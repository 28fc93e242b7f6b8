/*
 * Keeps the newest lines of ffmpeg's error output in a mutex-guarded deque. read_ffmpeg_log splits
 * raw pipe bytes into lines and hands each one to append_ffmpeg_log_line, which repairs the UTF-8
 * and trims the oldest lines past kFfmpegLogLines. ffmpeg_log_tail reads the newest three under
 * the same mutex.
 */
#include "clips/ffmpeg_log.h"

#include <unistd.h>

#include <cerrno>

#include "base/text_util.h"

void append_ffmpeg_log_line(FfmpegLog& log, std::string_view line) {
  std::string text = utf8_make_valid(line);
  MutexLock lock(log.mutex);
  log.lines.push_back(std::move(text));
  while (log.lines.size() > kFfmpegLogLines) log.lines.pop_front();
}

void read_ffmpeg_log(std::shared_ptr<FfmpegLog> log, int fd) {
  std::string pending;
  char buf[8192];
  auto flush_line = [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    append_ffmpeg_log_line(*log, line);
  };
  while (true) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(buf, static_cast<size_t>(got));
    size_t start = 0;
    // Each complete line is flushed. For example, pending "ab\ncd" flushes "ab" and leaves start
    // at 3, so "cd" waits for its line feed.
    for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
      flush_line(std::string_view(pending).substr(start, nl - start));
    pending.erase(0, start);
    // A line without end never grows without bound.
    if (pending.size() > 64 * 1024) {
      flush_line(pending);
      pending.clear();
    }
  }
  if (!pending.empty()) flush_line(pending);
  ::close(fd);
}

std::string ffmpeg_log_tail(FfmpegLog& log) {
  MutexLock lock(log.mutex);
  std::string tail;
  size_t taken = 0;
  for (auto it = log.lines.rbegin(); it != log.lines.rend() && taken < 3; ++it, ++taken) {
    if (!tail.empty()) tail += " | ";
    tail += *it;
  }
  return tail;
}
