#pragma once
// The system sound for ffmpeg's input pipe: raw f32le, 2 channels, 48 kHz. The feed is paced by
// the clock, not by the sound device: ffmpeg gets exactly 48,000 frames per second of wall time,
// 0.12 s behind, silence wherever the device delivered nothing, and a backlog of captured sound
// never above a quarter second.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/app_error.h"

inline constexpr uint32_t kAudioRate = 48000;
inline constexpr uint32_t kAudioFrameBytes = 8;
inline constexpr int64_t kAudioDelayUs = 120'000;
inline constexpr size_t kAudioBacklogMax = 96'000;
inline constexpr size_t kAudioBacklogKeep = 48'000;

class AudioPacer {
 public:
  // Sound the device delivered.
  void captured(std::string_view bytes) { queue_.append(bytes); }
  // What is due `elapsed_us` after the start: the frames since the last call, from the captured
  // sound and then silence; empty when nothing is due. Trims the backlog afterwards.
  std::string take_due(int64_t elapsed_us);
  size_t queued_bytes() const { return queue_.size(); }
  uint64_t frames_written() const { return written_; }

 private:
  std::string queue_;
  uint64_t written_ = 0;
};

// Where the sound comes from: what arrived since the last call, without blocking.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual void read_into(std::string& out) = 0;
};

// The default output's monitor through the sound server (PulseAudio or PipeWire's pulse side);
// an error text when there is no sound server.
AppResult<std::unique_ptr<AudioSource>> open_default_monitor();

// Body of "orrelin-clips-audio": feeds `fd` every 15 ms until `stop` is set or a write fails,
// then closes it. Without a source (no sound server) the feed is silence.
void capture_system_audio(std::shared_ptr<std::atomic<bool>> stop, int fd, std::unique_ptr<AudioSource> source);
