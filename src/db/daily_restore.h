#pragma once
// A database file that is missing, or holds no tables at all (zero bytes included), while the
// daily copy lies beside it starts from that copy instead of becoming a fresh empty database.
// A database with tables, a link or anything but a plain file is never replaced. A copy that
// cannot be used is put aside as "orrelin.backup.unusable.db" (so no later daily copy replaces
// it) and the start goes on with a fresh database. Must run before the database is opened and
// while no other process uses it.
#include <filesystem>
#include <optional>
#include <string>

inline constexpr const char* kUnusableBackupFileName = "orrelin.backup.unusable.db";

// The German note for the start-up detail when something was done (also logged); nothing when
// the database needed no copy or there is none.
std::optional<std::string> restore_from_daily_backup(const std::filesystem::path& db_file);
