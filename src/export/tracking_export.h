#pragma once
// The export of all recorded sessions: a JSON document (every session, how the values were
// recorded, the play time totals imported from the PlayStation Network) or a CSV table of the
// sessions, chosen by the extension of the file the user picks.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_error.h"
#include "db/session_records.h"
#include "db/sqlite.h"
#include "export/export_file.h"

struct AppState;
class Desktop;

struct ExportImportedTotal {
  std::string name;
  std::optional<std::string> category;
  int64_t seconds = 0;
  std::optional<int64_t> imported_at;
};

// "2025-03-01T18:30:00+00:00"; empty for an instant whose year has no four digits.
std::string format_rfc3339(int64_t instant);
// Quoted (inner quotes doubled) when the field holds a comma, quote, line feed, carriage return or
// semicolon; unchanged otherwise.
std::string quote_csv_field(std::string_view text);

// Every session as the session listing gives it (newest start first, equal starts by descending
// id, named by the same rule), with the fields the export writes: id, platform, device, game name,
// start, end, duration, status and source. `row` sees one record at a time (reused for the next);
// its first error ends the walk.
AppResult<void> for_each_export_session(Database& db, const std::function<AppResult<void>(const SessionRecord&)>& row);
AppResult<std::vector<SessionRecord>> load_export_sessions(Database& db);

// PlayStation titles with a positive play duration, largest first.
AppResult<std::vector<ExportImportedTotal>> load_export_imported_totals(Database& db);

// The file contents: UTF-8 with byte-order mark and a line feed after every line; the JSON with
// its keys in byte order, two spaces of indentation and no line feed at the end.
std::string tracking_csv(const std::vector<SessionRecord>& sessions);
std::string tracking_json(const std::vector<SessionRecord>& sessions, const std::vector<ExportImportedTotal>& imported,
                          int64_t exported_at);

enum class ExportFormat { Json, Csv };
// By the path's extension ("csv" or "json", any ASCII case); none for any other.
std::optional<ExportFormat> export_format_of(const std::filesystem::path& path);

// The same content as tracking_csv or tracking_json, read from the database in one read
// transaction and streamed into `out` a session at a time.
AppResult<void> write_tracking_export(Database& db, ExportFormat format, int64_t exported_at, ExportStream& out);

// Asks where to save, then streams the sessions (and for JSON the imported totals) from a reading
// connection into the file and gives its path; none when the dialog was cancelled.
AppResult<std::optional<std::string>> export_tracking_data(AppState& state, Desktop* desktop);
