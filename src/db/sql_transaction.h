#pragma once
// One write transaction of a command body: begun by `begin`, rolled back unless committed.
#include <string>

#include "db/sqlite.h"

class SqlTransaction {
 public:
  explicit SqlTransaction(Database& db) : db_(db) {}
  SqlTransaction(const SqlTransaction&) = delete;
  SqlTransaction& operator=(const SqlTransaction&) = delete;
  ~SqlTransaction() {
    if (open_) (void)db_.exec("ROLLBACK");
  }

  AppResult<void> begin(const char* sql = "BEGIN") {
    auto r = db_.exec(sql);
    if (r) open_ = true;
    return r;
  }
  // A failed COMMIT leaves the transaction open; the destructor then rolls it back.
  AppResult<void> commit() {
    auto r = db_.exec("COMMIT");
    if (r) open_ = false;
    return r;
  }

 private:
  Database& db_;
  bool open_ = false;
};
