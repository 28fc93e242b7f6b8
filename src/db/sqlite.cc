/*
 * Wraps SQLite connections and prepared statements with ownership and error conversion. Database
 * owns the connection and, once prepare_cached is first used, a StatementCache that it shares with
 * the Statements it lends. Each such Statement holds only a weak pointer back, so a statement that
 * outlives its cache finalizes itself instead of returning. Bind failures are recorded on the
 * Statement and reported by the next step, so bind calls can be chained without checks. Database
 * drops its cache before closing the handle.
 */
#include "db/sqlite.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "base/mutex.h"

// Statements kept prepared on one connection, keyed by their text. An entry that is lent out
// stays listed so that its text is known when it comes back.
struct StatementCache {
  // At most this many entries are kept. When the list is full, an idle entry is finalized to make
  // room; lent entries are never evicted.
  static constexpr size_t kCapacity = 32;
  struct Entry {
    std::string sql;
    sqlite3_stmt* stmt = nullptr;
    // True while a Statement holds it; take skips lent entries, so two users of the same text at
    // once get separate statements.
    bool lent = false;
  };
  // Guards entries; take, add_lent, give_back and the destructor each hold it while touching the
  // list.
  Mutex mutex;
  std::vector<Entry> entries GUARDED_BY(mutex);

  // Statements still lent out are finalized by their holders, which find the cache gone.
  ~StatementCache() {
    MutexLock lock(mutex);
    for (const Entry& e : entries)
      if (!e.lent) sqlite3_finalize(e.stmt);
  }

  // Marks the first idle entry with the same text as lent and returns it, or returns null so the
  // caller prepares a fresh statement.
  sqlite3_stmt* take(std::string_view sql) {
    MutexLock lock(mutex);
    for (Entry& e : entries) {
      if (!e.lent && e.sql == sql) {
        e.lent = true;
        return e.stmt;
      }
    }
    return nullptr;
  }

  // Lists a newly prepared statement as lent; false when the cache is full of lent ones.
  bool add_lent(std::string_view sql, sqlite3_stmt* stmt) {
    MutexLock lock(mutex);
    if (entries.size() >= kCapacity) {
      // New entries are appended at the back and erase keeps order, so the first idle entry is the
      // longest-listed idle one.
      auto idle = std::ranges::find_if(entries, [](const Entry& e) { return !e.lent; });
      // With every entry lent, the new statement stays unlisted, and the caller keeps it as a
      // plain statement.
      if (idle == entries.end()) return false;
      sqlite3_finalize(idle->stmt);
      entries.erase(idle);
    }
    entries.push_back(Entry{std::string(sql), stmt, true});
    return true;
  }

  void give_back(sqlite3_stmt* stmt) {
    // Reset and cleared before being marked idle, so the next take starts a fresh execution with
    // every parameter NULL.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    MutexLock lock(mutex);
    auto e = std::ranges::find(entries, stmt, &Entry::stmt);
    // A statement that is not listed is finalized rather than kept.
    if (e == entries.end()) {
      sqlite3_finalize(stmt);
      return;
    }
    e->lent = false;
  }
};

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    // The cache goes first, finalizing its idle statements; lent ones later find their home gone
    // and finalize themselves. sqlite3_close_v2 defers the actual close until those are finalized.
    cache_.reset();
    if (db_) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
  }
  return *this;
}

Database::~Database() {
  cache_.reset();
  if (db_) sqlite3_close_v2(db_);
}

AppResult<Database> Database::open(const std::string& path, Missing missing) {
  sqlite3* handle = nullptr;
  // Without SQLITE_OPEN_CREATE, a missing file makes the open fail.
  const int create = missing == Missing::Create ? SQLITE_OPEN_CREATE : 0;
  int rc = sqlite3_open_v2(path.c_str(), &handle,
                           SQLITE_OPEN_READWRITE | create | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 may return a handle even on failure. Its message is preferred, and the
    // handle is closed either way, since closing a null handle is a no-op.
    std::string msg = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    sqlite3_close_v2(handle);
    return db_error(msg);
  }
  // Keeps SQLite returning primary result codes only, the form the comparisons in this file test.
  sqlite3_extended_result_codes(handle, 0);
  // Each connection would keep up to 2 MiB of pages all day; the reports read through indexes
  // and the file's pages stay in the system's cache anyway.
  Database db(handle);
  if (auto r = db.exec("PRAGMA cache_size = -" + std::to_string(kPageCacheKib)); !r) return std::unexpected(r.error());
  return db;
}

bool Database::file_has_moved() const {
  int moved = 0;
  // A failed file control, or a missing handle, reads as not moved.
  if (!db_ || sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) return false;
  return moved != 0;
}

AppResult<void> Database::stop_writing() { return exec("PRAGMA query_only = ON"); }

AppError Database::last_error() const { return AppError::database(sqlite3_errmsg(db_)); }

AppResult<void> Database::exec(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    // sqlite3_exec's own message is copied, then freed with sqlite3_free; without one, the
    // connection's last message is used.
    std::string msg = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    return db_error(msg);
  }
  return {};
}

AppResult<Statement> Database::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // Passing the length lets `sql` be a view without a terminator. Only the first statement in the
  // text is prepared, and any tail is ignored.
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
    return std::unexpected(last_error());
  return Statement(stmt);
}

AppResult<Statement> Database::prepare_cached(std::string_view sql) {
  if (!cache_) cache_ = std::make_shared<StatementCache>();
  // An idle cached statement with the same text is reused as is, already reset and unbound.
  if (sqlite3_stmt* kept = cache_->take(sql)) return Statement(kept, cache_);
  auto fresh = prepare(sql);
  if (!fresh) return fresh;
  sqlite3_stmt* stmt = fresh->stmt_;
  // When the cache holds only lent statements, the fresh one is returned uncached and finalized
  // when it ends.
  if (!cache_->add_lent(sql, stmt)) return fresh;
  // Clearing fresh's pointer keeps its destructor from finalizing the handle that the cache now
  // lists.
  fresh->stmt_ = nullptr;
  return Statement(stmt, cache_);
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The current statement is released first, back to its cache or finalized, before this object
    // takes over the other's state.
    release();
    stmt_ = std::exchange(other.stmt_, nullptr);
    home_ = std::move(other.home_);
    bind_error_ = std::move(other.bind_error_);
    bind_failed_ = other.bind_failed_;
  }
  return *this;
}

Statement::~Statement() { release(); }

void Statement::release() {
  if (!stmt_) return;
  // A live cache takes the statement back. An expired one, because the Database was destroyed or
  // reassigned, means the statement is finalized here.
  if (auto cache = home_.lock()) {
    cache->give_back(stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
  home_.reset();
}

AppError Statement::error() const { return AppError::database(sqlite3_errmsg(sqlite3_db_handle(stmt_))); }

namespace {
template <class F>
void check_bind(int rc, bool& failed, AppError& err, F&& make) {
  if (rc != SQLITE_OK && !failed) {
    failed = true;
    err = make();
  }
}
}  // namespace

Statement& Statement::bind(int index, int64_t value) {
  check_bind(sqlite3_bind_int64(stmt_, index, value), bind_failed_, bind_error_, [&] { return error(); });
  return *this;
}

Statement& Statement::bind(int index, double value) {
  check_bind(sqlite3_bind_double(stmt_, index, value), bind_failed_, bind_error_, [&] { return error(); });
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  check_bind(sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT),
             bind_failed_, bind_error_, [&] { return error(); });
  return *this;
}

Statement& Statement::bind_null(int index) {
  check_bind(sqlite3_bind_null(stmt_, index), bind_failed_, bind_error_, [&] { return error(); });
  return *this;
}

AppResult<bool> Statement::step() {
  // A recorded bind failure is reported before sqlite3_step would run with a parameter left
  // unbound.
  if (bind_failed_) return std::unexpected(bind_error_);
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(error());
}

AppResult<void> Statement::run() {
  for (;;) {
    auto more = step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
  }
}

// Also clears the recorded bind failure, so a reused statement can be bound again from scratch.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  bind_failed_ = false;
}

std::string Statement::text(int col) const {
  const unsigned char* p = sqlite3_column_text(stmt_, col);
  // A NULL column gives an empty string; opt_text tells the two apart. The byte count is read
  // after sqlite3_column_text, so it measures the text form.
  if (!p) return {};
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::optional<int64_t> Statement::opt_int64(int col) const {
  if (is_null(col)) return std::nullopt;
  return int64(col);
}

std::optional<std::string> Statement::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}

AppResult<Statement> pragma_row(Database& db, std::string_view pragma) {
  auto stmt = db.prepare(fmt::format("PRAGMA {}", pragma));
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return db_error(fmt::format("PRAGMA {} lieferte keine Zeile", pragma));
  // Returned while positioned on its row, so the caller reads columns straight away.
  return std::move(*stmt);
}

AppResult<int32_t> read_user_version(Database& db) {
  auto row = pragma_row(db, "user_version");
  if (!row) return std::unexpected(row.error());
  // SQLite stores user_version as a 32-bit integer, so narrowing keeps the value.
  return static_cast<int32_t>(row->int64(0));
}
