#include "db/daily_backup.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <fmt/format.h>

#include "base/heap_trim.h"
#include "base/log.h"
#include "base/mutex.h"
#include "base/named_thread.h"
#include "db/database.h"

namespace fs = std::filesystem;

namespace {
// The copy yields the processor to the start and to the pages' first reads.
constexpr int kBackupNiceness = 10;
}  // namespace

bool daily_backup_due(const fs::path& data_dir, int64_t now_unix) {
  struct stat st {};
  if (::stat((data_dir / kDailyBackupFileName).c_str(), &st) != 0) return true;
  const int64_t age = now_unix - static_cast<int64_t>(st.st_mtime);
  return age < 0 || age >= kDailyBackupSeconds;
}

bool start_backup_thread(std::string name, std::function<void()> body) {
  auto started = spawn_named_thread(std::move(name), std::move(body));
  if (!started) log_warn(fmt::format("Tägliche Sicherung fehlgeschlagen: {}", started.error().display()));
  return started.has_value();
}

struct DailyBackup::Shared {
  mutable Mutex mutex;
  mutable std::condition_variable_any ended;
  bool running GUARDED_BY(mutex) = false;
  bool stopped GUARDED_BY(mutex) = false;
  // The copy's connection while it copies, so stop() can interrupt it; cleared before it closes.
  sqlite3* copying GUARDED_BY(mutex) = nullptr;
};

namespace {

void copy_database(const std::shared_ptr<DailyBackup::Shared>& shared, const fs::path& db_file) {
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackupNiceness);
  const fs::path target = db_file.parent_path() / kDailyBackupFileName;
  auto db = open_existing_database(db_file.string());
  AppResult<void> copied;
  if (!db) {
    copied = std::unexpected(db.error());
  } else {
    bool go;
    {
      MutexLock lock(shared->mutex);
      go = !shared->stopped;
      if (go) shared->copying = db->handle();
    }
    if (!go) return;  // the program ends; nothing was written
    copied = backup_database(*db, target);
    MutexLock lock(shared->mutex);
    shared->copying = nullptr;
  }
  bool stopped;
  {
    MutexLock lock(shared->mutex);
    stopped = shared->stopped;
  }
  if (copied) {
    log_info("Tägliche Sicherung aktualisiert");
    return;
  }
  // A copy cut short leaves nothing behind that the next one would have to clear.
  fs::path tmp = target;
  std::error_code ignored;
  fs::remove(tmp.replace_extension("tmp"), ignored);
  if (stopped)
    log_info("Tägliche Sicherung beim Beenden abgebrochen");
  else
    log_warn(fmt::format("Tägliche Sicherung fehlgeschlagen: {}", copied.error().display()));
}

}  // namespace

DailyBackup::DailyBackup(BackupThreadStarter start_thread)
    : start_thread_(std::move(start_thread)), shared_(std::make_shared<Shared>()) {}

bool DailyBackup::start(const fs::path& db_file) {
  {
    MutexLock lock(shared_->mutex);
    if (shared_->stopped) return false;
    if (shared_->running) return true;
    shared_->running = true;
  }
  auto body = [shared = shared_, db_file] {
    copy_database(shared, db_file);
    // The copy's pages and buffers were freed on this thread; they need not stay with the process.
    release_free_heap(kHeapTrimThreshold);
    {
      MutexLock lock(shared->mutex);
      shared->running = false;
    }
    shared->ended.notify_all();
  };
  if (start_thread_(kDailyBackupThreadName, std::move(body))) return true;
  {
    MutexLock lock(shared_->mutex);
    shared_->running = false;
  }
  shared_->ended.notify_all();
  return false;
}

bool DailyBackup::running() const {
  MutexLock lock(shared_->mutex);
  return shared_->running;
}

bool DailyBackup::wait_idle(std::chrono::milliseconds limit) const {
  MutexLock lock(shared_->mutex);
  const auto until = std::chrono::steady_clock::now() + limit;
  while (shared_->running)
    if (shared_->ended.wait_until(shared_->mutex, until) == std::cv_status::timeout) return !shared_->running;
  return true;
}

void DailyBackup::stop(std::chrono::milliseconds limit) {
  {
    MutexLock lock(shared_->mutex);
    shared_->stopped = true;
    // Safe from another thread while the connection is open; it is cleared under this lock
    // before the copy closes it.
    if (shared_->copying) sqlite3_interrupt(shared_->copying);
  }
  (void)wait_idle(limit);
}
