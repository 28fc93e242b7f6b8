/*
 * Reads result columns of the current row with strict types. Each reader checks SQLite's storage
 * type before reading, and a mismatch becomes a db_error that gives the 1-based position, the
 * column name, and the wanted and found types. The optional readers turn NULL into an empty value
 * and otherwise use the strict reader. read_uint32 and read_bool build on read_int64.
 */
#include "db/column_read.h"

namespace {

// Any code not listed, NULL included, is reported as NULL.
const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "INTEGER";
    case SQLITE_FLOAT:
      return "REAL";
    case SQLITE_TEXT:
      return "TEXT";
    case SQLITE_BLOB:
      return "BLOB";
    default:
      return "NULL";
  }
}

// The column is shown 1-based: column 0 appears as "Spalte 1". A missing name appears as "?".
std::unexpected<AppError> type_error(const Statement& stmt, int col, const char* wanted) {
  const char* name = sqlite3_column_name(stmt.handle(), col);
  return db_error("Spalte " + std::to_string(col + 1) + " (" + (name ? name : "?") + "): " + wanted + " erwartet, " +
                  type_name(sqlite3_column_type(stmt.handle(), col)) + " gefunden");
}

}  // namespace

AppResult<int64_t> read_int64(const Statement& stmt, int col) {
  // Checks the stored type, not a convertible value: a REAL 3.0 or the text "3" fails instead of
  // being converted.
  if (sqlite3_column_type(stmt.handle(), col) != SQLITE_INTEGER) return type_error(stmt, col, "INTEGER");
  return stmt.int64(col);
}

AppResult<std::optional<int64_t>> read_opt_int64(const Statement& stmt, int col) {
  if (stmt.is_null(col)) return std::optional<int64_t>{};
  auto v = read_int64(stmt, col);
  if (!v) return std::unexpected(v.error());
  return std::optional<int64_t>{*v};
}

AppResult<uint32_t> read_uint32(const Statement& stmt, int col) {
  auto v = read_int64(stmt, col);
  if (!v) return std::unexpected(v.error());
  // Values such as −1 or 4294967296 fail, and the error names the value.
  if (*v < 0 || *v > static_cast<int64_t>(UINT32_MAX)) {
    const char* name = sqlite3_column_name(stmt.handle(), col);
    return db_error("Spalte " + std::to_string(col + 1) + " (" + (name ? name : "?") + "): Wert " + std::to_string(*v) +
                    " liegt außerhalb von 0 bis 4294967295");
  }
  return static_cast<uint32_t>(*v);
}

AppResult<std::string> read_text(const Statement& stmt, int col) {
  if (sqlite3_column_type(stmt.handle(), col) != SQLITE_TEXT) return type_error(stmt, col, "TEXT");
  return stmt.text(col);
}

AppResult<std::string_view> read_text_view(const Statement& stmt, int col) {
  if (sqlite3_column_type(stmt.handle(), col) != SQLITE_TEXT) return type_error(stmt, col, "TEXT");
  const unsigned char* p = sqlite3_column_text(stmt.handle(), col);
  // A null text pointer is returned as an empty view.
  if (!p) return std::string_view();
  // The length comes from column_bytes, called after column_text, so the view needs no terminator
  // and keeps embedded NUL bytes.
  return std::string_view(reinterpret_cast<const char*>(p),
                          static_cast<size_t>(sqlite3_column_bytes(stmt.handle(), col)));
}

AppResult<std::optional<std::string>> read_opt_text(const Statement& stmt, int col) {
  if (stmt.is_null(col)) return std::optional<std::string>{};
  auto v = read_text(stmt, col);
  if (!v) return std::unexpected(v.error());
  return std::optional<std::string>{std::move(*v)};
}

AppResult<bool> read_bool(const Statement& stmt, int col) {
  auto v = read_int64(stmt, col);
  if (!v) return std::unexpected(v.error());
  // Any non-zero value, such as 2 or −1, reads as true.
  return *v != 0;
}
