/*
 * Runs one integrity check of the database file on its own thread and lets a later caller reuse
 * its result only if the file is unchanged since. `start` marks the shared state as running and
 * hands the thread a body that opens a read connection, checks the file, closes the connection,
 * trims the heap and, on a pass, records the file's stamp. `wait` and `take_passed` both block on
 * the condition variable until `running` clears. `take_passed` takes the result once, then
 * compares the recorded path and a fresh stamp with the file as it is now.
 */
#include "db/early_integrity_check.h"

#include <sys/stat.h>

#include <condition_variable>
#include <cstdint>
#include <optional>

#include "base/heap_trim.h"
#include "base/log.h"
#include "base/mutex.h"
#include "base/named_thread.h"
#include "db/database.h"

namespace fs = std::filesystem;

namespace {

// What tells that a database file is still the one that was checked, with the same contents.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
  off_t wal_size = 0;  // 0 without a write-ahead log
  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stamp_of(const fs::path& db_file) {
  struct stat st {};
  // `lstat` does not follow a symbolic link, so a link or any other non-regular path gives no
  // stamp, and `start` then does nothing.
  if (::lstat(db_file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  FileStamp stamp{st.st_dev, st.st_ino, st.st_size,
                  static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, 0};
  struct stat wal {};
  // A missing log leaves 0, so a log that appears or grows later makes the stamps differ.
  if (::stat((db_file.string() + "-wal").c_str(), &wal) == 0) stamp.wal_size = wal.st_size;
  return stamp;
}

}  // namespace

// Held through a `shared_ptr` that the thread body copies, so the state outlives this object while
// the check still runs.
struct EarlyIntegrityCheck::Shared {
  Mutex mutex;
  std::condition_variable_any ended;
  bool running GUARDED_BY(mutex) = false;
  // Never cleared, so each object starts at most one check.
  bool started GUARDED_BY(mutex) = false;
  fs::path file GUARDED_BY(mutex);
  // Set when the check passed: the file as it was after the check's connection closed.
  std::optional<FileStamp> passed GUARDED_BY(mutex);
};

EarlyIntegrityCheck::ThreadStarter EarlyIntegrityCheck::default_starter() {
  return [](std::string name, std::function<void()> body) {
    return spawn_named_thread(std::move(name), std::move(body)).has_value();
  };
}

EarlyIntegrityCheck::EarlyIntegrityCheck(ThreadStarter start_thread)
    : start_thread_(std::move(start_thread)), shared_(std::make_shared<Shared>()) {}

void EarlyIntegrityCheck::start(const fs::path& db_file) {
  if (!stamp_of(db_file)) return;
  {
    MutexLock lock(shared_->mutex);
    if (shared_->started) return;
    shared_->started = true;
    shared_->running = true;
    shared_->file = db_file;
  }
  // Copies of the pointer and the path, because the thread may run past `start` and past this
  // object.
  auto body = [shared = shared_, db_file] {
    bool ok = false;
    {
      auto db = open_read_connection(db_file.string());
      ok = db && check_integrity(*db, db_file).has_value();
    }  // closed before the stamp: closing may fold the write-ahead log into the file
    release_free_heap(kHeapTrimThreshold);
    // A failed check stores nothing, so `take_passed` reports false.
    const auto stamp = ok ? stamp_of(db_file) : std::nullopt;
    {
      MutexLock lock(shared->mutex);
      shared->passed = stamp;
      shared->running = false;
    }
    // The waiters are woken after the lock is released; they test `running` again under the lock.
    shared->ended.notify_all();
  };
  if (start_thread_(kEarlyCheckThreadName, std::move(body))) return;
  // No thread started: `running` is cleared so that waiters return at once, and `passed` stays
  // empty.
  MutexLock lock(shared_->mutex);
  shared_->running = false;
}

void EarlyIntegrityCheck::wait() {
  MutexLock lock(shared_->mutex);
  while (shared_->running) shared_->ended.wait(shared_->mutex);
}

bool EarlyIntegrityCheck::take_passed(const fs::path& db_file) {
  std::optional<FileStamp> passed;
  fs::path checked;
  {
    MutexLock lock(shared_->mutex);
    while (shared_->running) shared_->ended.wait(shared_->mutex);
    // Emptied here, so a second call returns false.
    passed = std::exchange(shared_->passed, std::nullopt);
    checked = shared_->file;
  }
  if (!passed || checked != db_file) return false;
  // A file that has vanished gives no stamp, which never equals a recorded pass.
  if (stamp_of(db_file) == passed) return true;
  log_info("Datenbank seit der frühen Prüfung verändert, wird erneut geprüft");
  return false;
}
