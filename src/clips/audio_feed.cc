/*
 * Paces captured system sound into ffmpeg's input on the wall clock and reads the default monitor
 * through libpulse-simple loaded at run time. A reader thread blocks in the sound server's read
 * and appends to a shared buffer. PulseMonitorSource drains that buffer, and capture_system_audio
 * feeds the drained bytes into an AudioPacer every 15 ms, writing what take_due returns to the
 * descriptor until it is stopped or a write fails.
 */
#include "clips/audio_feed.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "base/mutex.h"
#include "base/named_thread.h"

std::string AudioPacer::take_due(int64_t elapsed_us) {
  // Example: at 1,120,000 µs, since is 1,000,000 µs and due is 48,000 frames; if 47,280 frames are
  // already written, 720 frames (5,760 bytes) are fresh.
  const int64_t since = std::max<int64_t>(elapsed_us - kAudioDelayUs, 0);
  const uint64_t due = static_cast<uint64_t>(since) * kAudioRate / 1'000'000;
  if (due <= written_) return {};
  const uint64_t fresh = due - written_;
  // Only whole frames are taken from the queue; whatever the queue lacks is filled with zero
  // bytes, which is silence in f32le.
  const size_t from_queue =
      static_cast<size_t>(std::min<uint64_t>(queue_.size() / kAudioFrameBytes, fresh)) * kAudioFrameBytes;
  std::string chunk = queue_.substr(0, from_queue);
  queue_.erase(0, from_queue);
  chunk.resize(static_cast<size_t>(fresh) * kAudioFrameBytes, '\0');
  // The erased amount is a multiple of 8, so the queue stays aligned to frames; past 96,000 bytes
  // (a quarter second), 48,000 bytes plus any partial-frame remainder are kept.
  if (queue_.size() > kAudioBacklogMax)
    queue_.erase(0, queue_.size() - (kAudioBacklogKeep + queue_.size() % kAudioFrameBytes));
  written_ = due;
  return chunk;
}

namespace {

// libpulse-simple, loaded at run time: a machine without a sound server still runs the program.
struct PulseApi {
  struct SampleSpec {
    int format;
    uint32_t rate;
    uint8_t channels;
  };
  struct BufferAttr {
    uint32_t maxlength, tlength, prebuf, minreq, fragsize;
  };
  using NewFn = void* (*)(const char*, const char*, int, const char*, const char*, const SampleSpec*, const void*,
                          const BufferAttr*, int*);
  using ReadFn = int (*)(void*, void*, size_t, int*);
  using FreeFn = void (*)(void*);
  using ErrorFn = const char* (*)(int);
  NewFn create = nullptr;
  ReadFn read = nullptr;
  FreeFn free = nullptr;
  ErrorFn error = nullptr;

  static const PulseApi* load() {
    // Loaded once per process; a missing library or symbol makes every call return null, and
    // open_default_monitor then fails.
    static const PulseApi* api = []() -> const PulseApi* {
      void* simple = dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL);
      void* core = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
      if (!simple || !core) return nullptr;
      auto* a = new PulseApi;
      a->create = reinterpret_cast<NewFn>(dlsym(simple, "pa_simple_new"));
      a->read = reinterpret_cast<ReadFn>(dlsym(simple, "pa_simple_read"));
      a->free = reinterpret_cast<FreeFn>(dlsym(simple, "pa_simple_free"));
      a->error = reinterpret_cast<ErrorFn>(dlsym(core, "pa_strerror"));
      if (!a->create || !a->read || !a->free || !a->error) return nullptr;
      return a;
    }();
    return api;
  }
};

constexpr int kPaSampleFloat32Le = 5;
constexpr int kPaStreamRecord = 2;
// 480 stereo float frames at 48 kHz, each 8 bytes.
constexpr size_t kPulseReadBytes = 3840;  // 10 ms

// Shared between the source and its reader thread, which blocks in the sound server's read.
struct PulseShared {
  Mutex mutex;
  std::string buffer GUARDED_BY(mutex);
  std::atomic<bool> stop{false};
};

class PulseMonitorSource final : public AudioSource {
 public:
  explicit PulseMonitorSource(std::shared_ptr<PulseShared> shared) : shared_(std::move(shared)) {}
  // The reader thread holds its own shared pointer, so the buffer outlives the source; the thread
  // sees stop after its current read returns and then frees the stream.
  ~PulseMonitorSource() override { shared_->stop = true; }
  void read_into(std::string& out) override {
    MutexLock lock(shared_->mutex);
    out.append(shared_->buffer);
    shared_->buffer.clear();
  }

 private:
  std::shared_ptr<PulseShared> shared_;
};

}  // namespace

AppResult<std::unique_ptr<AudioSource>> open_default_monitor() {
  const PulseApi* api = PulseApi::load();
  if (!api) return message_error("kein Soundserver (libpulse fehlt)");
  const PulseApi::SampleSpec spec{kPaSampleFloat32Le, kAudioRate, 2};
  const PulseApi::BufferAttr attr{UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX,
                                  static_cast<uint32_t>(kPulseReadBytes)};
  int err = 0;
  void* stream =
      api->create(nullptr, "Quellarc", kPaStreamRecord, "@DEFAULT_MONITOR@", "Clips", &spec, nullptr, &attr, &err);
  if (!stream) return message_error(api->error(err));
  auto shared = std::make_shared<PulseShared>();
  // The lambda owns stream; on this path it is freed only by the thread after its loop ends.
  auto started = spawn_named_thread("orrelin-clips-pulse", [api, stream, shared] {
    std::string chunk(kPulseReadBytes, '\0');
    int e = 0;
    // A negative read result, meaning a server error, also ends the loop.
    while (!shared->stop && api->read(stream, chunk.data(), chunk.size(), &e) >= 0) {
      MutexLock lock(shared->mutex);
      shared->buffer.append(chunk);
      // The pacer trims too; this only bounds memory while nobody reads.
      if (shared->buffer.size() > 4 * kAudioBacklogMax)
        shared->buffer.erase(0, shared->buffer.size() - kAudioBacklogMax);
    }
    api->free(stream);
  });
  // If the thread never started, no one else holds stream, so it is freed here.
  if (!started) {
    api->free(stream);
    return std::unexpected(started.error());
  }
  return std::unique_ptr<AudioSource>(new PulseMonitorSource(shared));
}

void capture_system_audio(std::shared_ptr<std::atomic<bool>> stop, int fd, std::unique_ptr<AudioSource> source) {
  // A write into an ended ffmpeg must fail, not end the program, whatever the process does with
  // SIGPIPE.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  // Blocking SIGPIPE only in this thread makes a write to a closed pipe return an error instead.
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  AudioPacer pacer;
  std::string captured;
  const auto start = std::chrono::steady_clock::now();
  // Without a source the pacer's queue stays empty, and take_due returns only silence.
  while (!*stop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    if (source) {
      captured.clear();
      source->read_into(captured);
      pacer.captured(captured);
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    const std::string chunk = pacer.take_due(elapsed);
    size_t done = 0;
    bool failed = false;
    while (done < chunk.size()) {
      const ssize_t n = ::write(fd, chunk.data() + done, chunk.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed = true;  // ffmpeg ended or closed its input
        break;
      }
      done += static_cast<size_t>(n);
    }
    if (failed) break;
  }
  ::close(fd);
}
