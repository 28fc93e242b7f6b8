#pragma once
// The quick check of the database file, begun on a thread of its own ("orrelin-precheck") as the
// process starts, so it runs while the window and its page load instead of after them. The step
// "integrity" then takes its result instead of checking again, but only a passed check of the
// very file it opened, unchanged since: same device and inode, same size and modification time,
// same write-ahead log size. Anything else (no early check, a failure, a damaged file, a file
// replaced or written meanwhile) leaves the check to the step itself. Only the holder of the
// data folder may start it; it only reads.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

inline constexpr const char* kEarlyCheckThreadName = "orrelin-precheck";

class EarlyIntegrityCheck {
 public:
  using ThreadStarter = std::function<bool(std::string name, std::function<void()> body)>;
  explicit EarlyIntegrityCheck(ThreadStarter start_thread = default_starter());
  EarlyIntegrityCheck(const EarlyIntegrityCheck&) = delete;
  EarlyIntegrityCheck& operator=(const EarlyIntegrityCheck&) = delete;

  // Begins checking `db_file` when it is a plain file (a first start has none); once.
  void start(const std::filesystem::path& db_file);
  // Waits until the check has ended and closed its connection; at once when none runs.
  void wait();
  // Waits, then true when the check passed on `db_file` and the file is unchanged since. True at
  // most once: a repeated start-up checks for itself.
  bool take_passed(const std::filesystem::path& db_file);

  struct Shared;

 private:
  static ThreadStarter default_starter();
  ThreadStarter start_thread_;
  std::shared_ptr<Shared> shared_;
};
