#pragma once
// A few query-only connections to the database file, each lent to one reader at a time, so one
// slow read (a long report) never holds up another. The first is opened with the set, the others
// only when every open one is in use, up to kMaxConnections; each with the small page cache of
// every connection. Without a file (an in-memory database cannot be opened twice) there are none and readers
// use the writing connection.
#include <condition_variable>
#include <cstddef>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "db/sqlite.h"

class ReadConnections {
 public:
  static constexpr std::size_t kMaxConnections = 3;

  // One connection lent out; it goes back when the lease ends. Empty when there are none.
  class Lease {
   public:
    Lease() = default;
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease();
    explicit operator bool() const { return owner_ != nullptr; }
    Database& db() { return db_; }

   private:
    friend class ReadConnections;
    Lease(ReadConnections* owner, Database db) : owner_(owner), db_(std::move(db)) {}
    ReadConnections* owner_ = nullptr;
    Database db_;
  };

  ReadConnections() = default;
  ReadConnections(const ReadConnections&) = delete;
  ReadConnections& operator=(const ReadConnections&) = delete;

  // Opens the first connection on the file `writer` has open. Nothing to do for an in-memory
  // writer; an error (and still no connections) when the first cannot be opened.
  AppResult<void> open_on(const Database& writer) EXCLUDES(mutex_);
  // A free connection, a newly opened one while fewer than the maximum are open, else the next
  // one given back. Empty when there are none.
  Lease acquire() EXCLUDES(mutex_);
  // Connections open now, lent or not.
  std::size_t open_count() EXCLUDES(mutex_);
  // Closes the idle connections and those lent out as they come back; readers use the writing
  // connection from now on.
  void close_all() EXCLUDES(mutex_);

 private:
  void give_back(Database db) EXCLUDES(mutex_);

  Mutex mutex_;
  // Waits on the annotated mutex itself, so the waiting loop stays checked.
  std::condition_variable_any returned_;
  std::string file_ GUARDED_BY(mutex_);  // empty: no reading connections
  std::vector<Database> idle_ GUARDED_BY(mutex_);
  std::size_t open_ GUARDED_BY(mutex_) = 0;
  // Lowered to what could be opened when opening one more fails, so that is tried once.
  std::size_t limit_ GUARDED_BY(mutex_) = kMaxConnections;
};
