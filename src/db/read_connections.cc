/*
 * Lends query-only connections from a pool that one mutex guards. acquire reuses an idle
 * connection, opens another while open_ is under limit_, or waits on returned_. A Lease's
 * destructor hands its connection to give_back, which parks it in idle_, or lets it close once
 * close_all has cleared file_. open_ counts lent, idle and currently opening connections together.
 */
#include "db/read_connections.h"

#include <fmt/format.h>

#include <utility>

#include "base/log.h"
#include "db/database.h"

// Nulling the source's owner leaves just one lease that gives the connection back.
ReadConnections::Lease::Lease(Lease&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), db_(std::move(other.db_)) {}

ReadConnections::Lease::~Lease() {
  if (owner_) owner_->give_back(std::move(db_));
}

AppResult<void> ReadConnections::open_on(const Database& writer) {
  const char* file = writer ? sqlite3_db_filename(writer.handle(), "main") : nullptr;
  if (!file || !*file) return {};
  auto first = open_read_connection(std::string(file));
  if (!first) return std::unexpected(first.error());
  MutexLock lock(mutex_);
  file_ = file;
  idle_.push_back(std::move(*first));
  open_ = 1;
  limit_ = kMaxConnections;
  return {};
}

ReadConnections::Lease ReadConnections::acquire() {
  std::string file;
  {
    MutexLock lock(mutex_);
    for (;;) {
      if (file_.empty() || limit_ == 0) return Lease();
      if (!idle_.empty()) {
        Database db = std::move(idle_.back());
        idle_.pop_back();
        return Lease(this, std::move(db));
      }
      if (open_ < limit_) break;
      returned_.wait(mutex_);
    }
    ++open_;  // counted while it opens, so no other reader opens one too many
    file = file_;
  }
  // Opened without the lock, so other readers are not held up while the file opens.
  auto opened = open_read_connection(file);
  if (opened) return Lease(this, std::move(*opened));

  log_warn(fmt::format("Weitere Leseverbindung nicht geöffnet: {}", opened.error().display()));
  {
    MutexLock lock(mutex_);
    --open_;
    // The limit drops to what is open, so the retry below waits or reuses rather than opening
    // again. With none open it becomes 0 and leases come back empty.
    limit_ = open_;
  }
  // Waiters recheck against the lowered limit.
  returned_.notify_all();
  // The open ones serve; with none left, the writing connection does.
  return acquire();
}

std::size_t ReadConnections::open_count() {
  MutexLock lock(mutex_);
  return open_;
}

void ReadConnections::close_all() {
  std::vector<Database> closing;
  {
    MutexLock lock(mutex_);
    file_.clear();
    open_ -= idle_.size();
    // The swapped-out connections close when `closing` goes out of scope, after the lock is
    // released.
    closing.swap(idle_);
  }
  // Waiters wake, see the empty file and return empty leases.
  returned_.notify_all();
}

void ReadConnections::give_back(Database db) {
  {
    MutexLock lock(mutex_);
    if (file_.empty()) {
      --open_;
      return;  // closed with `db` when it goes out of scope here
    }
    idle_.push_back(std::move(db));
  }
  returned_.notify_one();
}
