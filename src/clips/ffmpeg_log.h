#pragma once
// The last lines ffmpeg wrote to its error output, for the recorder's failure text. The reader
// drains the pipe to its end whatever the bytes are (bad UTF-8 is replaced), so ffmpeg never
// blocks on a full pipe.
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "base/mutex.h"

inline constexpr size_t kFfmpegLogLines = 20;

struct FfmpegLog {
  Mutex mutex;
  std::deque<std::string> lines GUARDED_BY(mutex);  // oldest first
};

// Adds one line (line feed and a carriage return before it already removed), keeping the newest 20.
void append_ffmpeg_log_line(FfmpegLog& log, std::string_view line);
// Body of "orrelin-clips-log": reads `fd` line by line until its end, then closes it.
void read_ffmpeg_log(std::shared_ptr<FfmpegLog> log, int fd);
// The last three lines, newest first, joined by " | ".
std::string ffmpeg_log_tail(FfmpegLog& log);
