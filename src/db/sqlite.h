#pragma once
// Thin RAII wrapper over the SQLite C API. Every failure becomes the database variant of
// AppError carrying SQLite's own message.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/app_error.h"

class Statement;
struct StatementCache;

// The page cache of each connection.
inline constexpr int kPageCacheKib = 512;

class Database {
 public:
  Database() = default;
  explicit Database(sqlite3* handle) : db_(handle) {}
  Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_)) {}
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  enum class Missing { Create, Fail };
  // Read-write, URI names, no SQLite connection mutex (callers serialise use), a page cache of at
  // most kPageCacheKib; a missing file is created unless `missing` says otherwise.
  static AppResult<Database> open(const std::string& path, Missing missing = Missing::Create);

  sqlite3* handle() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }

  // Runs one or more statements without results, stopping at the first error.
  AppResult<void> exec(const std::string& sql);
  AppResult<Statement> prepare(std::string_view sql);
  // Like prepare, for statements that run again and again (the poll's): the statement stays
  // prepared on this connection for the next call with the same text. One in use is taken out
  // of the cache, so two uses at once get two statements; when it ends it is reset, its
  // bindings are cleared and it goes back.
  AppResult<Statement> prepare_cached(std::string_view sql);

  int64_t last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
  int changes() const { return sqlite3_changes(db_); }
  // Whether the file the connection writes to was deleted, renamed or replaced since it was
  // opened (its path no longer leads to it). False for in-memory databases.
  bool file_has_moved() const;
  // Refuses every later write on this connection (reads still work).
  AppResult<void> stop_writing();
  AppError last_error() const;

 private:
  sqlite3* db_ = nullptr;
  std::shared_ptr<StatementCache> cache_;  // made by the first prepare_cached
};

class Statement {
 public:
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  Statement(Statement&& other) noexcept
      : stmt_(std::exchange(other.stmt_, nullptr)),
        home_(std::move(other.home_)),
        bind_error_(std::move(other.bind_error_)),
        bind_failed_(other.bind_failed_) {}
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are 1-based, as in SQL's ?1.
  Statement& bind(int index, int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
  Statement& bind(int index, uint32_t value) { return bind(index, static_cast<int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Statement& bind_null(int index);
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind_null(index);
  }

  // true: a row is ready; false: done.
  AppResult<bool> step();
  // Steps to the end, for statements without rows.
  AppResult<void> run();
  void reset();

  bool is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  int64_t int64(int col) const { return sqlite3_column_int64(stmt_, col); }
  double real(int col) const { return sqlite3_column_double(stmt_, col); }
  std::string text(int col) const;
  std::optional<int64_t> opt_int64(int col) const;
  std::optional<std::string> opt_text(int col) const;

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  friend class Database;
  Statement(sqlite3_stmt* stmt, std::weak_ptr<StatementCache> home) : stmt_(stmt), home_(std::move(home)) {}
  // Finalizes the statement, or hands it back to the cache it came from.
  void release();
  AppError error() const;
  sqlite3_stmt* stmt_ = nullptr;
  std::weak_ptr<StatementCache> home_;  // set when it came from prepare_cached
  AppError bind_error_;
  bool bind_failed_ = false;
};

// Runs "PRAGMA `pragma`" (a name, or a setting such as "threads = 4") and stands on its one row.
AppResult<Statement> pragma_row(Database& db, std::string_view pragma);

// Reads "PRAGMA user_version".
AppResult<int32_t> read_user_version(Database& db);
