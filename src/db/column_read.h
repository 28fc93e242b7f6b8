#pragma once
// Strictly typed reads of result columns by position (0-based). A value of another type, or
// NULL where a value is required, fails the whole query with a database error naming the column.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.h"

AppResult<int64_t> read_int64(const Statement& stmt, int col);
AppResult<std::optional<int64_t>> read_opt_int64(const Statement& stmt, int col);
// An integer that must fit into 0 .. 2^32-1.
AppResult<uint32_t> read_uint32(const Statement& stmt, int col);
AppResult<std::string> read_text(const Statement& stmt, int col);
AppResult<std::optional<std::string>> read_opt_text(const Statement& stmt, int col);
// A view into SQLite's copy of the value, valid until the statement steps again.
AppResult<std::string_view> read_text_view(const Statement& stmt, int col);
// 0 or 1 stored as an integer; any other non-zero integer counts as true.
AppResult<bool> read_bool(const Statement& stmt, int col);

// Assigns the value of an AppResult expression to `target`, or returns its error.
#define READ_OR_RETURN(target, expr)                               \
  do {                                                             \
    auto read_value_ = (expr);                                     \
    if (!read_value_) return std::unexpected(read_value_.error()); \
    target = std::move(*read_value_);                              \
  } while (0)

// Steps `stmt` to its end and calls `row()` (returning AppResult<void>) on each row; the first
// error of a step or of `row` ends the walk and is returned.
template <class F>
AppResult<void> for_each_row(Statement& stmt, F&& row) {
  for (;;) {
    auto more = stmt.step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
    if (AppResult<void> done = row(); !done) return done;
  }
}
