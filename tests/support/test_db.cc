/*
 * Opens a database at the default location and runs the migrations; either failure throws with its
 * display text.
 */
#include "support/test_db.h"

#include <stdexcept>

#include "db/database.h"
#include "db/migrations.h"

Database open_test_database() {
  auto opened = open_database(DatabaseLocation{});
  if (!opened) throw std::runtime_error(opened.error().display());
  if (auto r = run_migrations(opened->db); !r) throw std::runtime_error(r.error().display());
  return std::move(opened->db);
}
