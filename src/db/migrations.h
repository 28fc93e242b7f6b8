#pragma once
// The schema ladder: thirteen blocks from the stored user_version up to the current version.
#include <cstdint>
#include <string>

#include "db/sqlite.h"

inline constexpr int32_t CURRENT_SCHEMA_VERSION = 13;

// Runs the missing blocks, assigns titles and writes the current version. Returns the version
// line for the start-up detail ("Schemaversion 13 ist aktuell", ...).
AppResult<std::string> run_migrations(Database& db);
AppResult<void> set_schema_version(Database& db);
// Runs block 1..13 alone; a failed block is rolled back.
AppResult<void> run_migration_block(Database& db, int block);
