#pragma once
// The daily copy of the database ("orrelin.backup.db" beside it), written on a thread of its own
// ("orrelin-backup") through a connection of its own, so the start does not wait for it. At most
// one copy runs at a time. It is written to a temporary file that is renamed into place, so an
// interrupted or failed copy never leaves a half-written daily copy. Logged: success at INFO
// "Tägliche Sicherung aktualisiert", failure at WARN "Tägliche Sicherung fehlgeschlagen: {}", a
// copy cut short by the shutdown at INFO "Tägliche Sicherung beim Beenden abgebrochen". The copy
// runs at a lower priority, so it yields the processor to the start and the first page reads.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

inline constexpr const char* kDailyBackupThreadName = "orrelin-backup";

// Whether the daily copy in `data_dir` is due: missing, its time unreadable, modified in the
// future, or modified 86,400 seconds ago or longer.
bool daily_backup_due(const std::filesystem::path& data_dir, int64_t now_unix);

// Starts a thread running `body`; false when it could not be started.
using BackupThreadStarter = std::function<bool(std::string name, std::function<void()> body)>;
bool start_backup_thread(std::string name, std::function<void()> body);

class DailyBackup {
 public:
  explicit DailyBackup(BackupThreadStarter start_thread = start_backup_thread);
  DailyBackup(const DailyBackup&) = delete;
  DailyBackup& operator=(const DailyBackup&) = delete;

  // Starts copying the database file `db_file` unless a copy runs already. True when a copy runs
  // (this one or the earlier); false after stop() or when the thread could not be started (logged
  // as a failed copy).
  bool start(const std::filesystem::path& db_file);
  bool running() const;
  // Waits until no copy runs; false when `limit` passed first.
  bool wait_idle(std::chrono::milliseconds limit) const;
  // For the shutdown: no copy starts from now on; a running one is interrupted (leaving only its
  // temporary file, which the next copy removes) and waited for at most `limit`.
  void stop(std::chrono::milliseconds limit);

  struct Shared;  // what the copy thread shares with this object; outlives it while a copy runs

 private:
  BackupThreadStarter start_thread_;
  std::shared_ptr<Shared> shared_;
};
