/*
 * Builds the tracking export, either as CSV of sessions or as a JSON document of sessions plus
 * imported totals, writing the JSON by hand in the layout the json library would give.
 * for_each_export_session walks the sessions table row by row and resolves game names once per
 * platform and app id. write_tracking_export runs that walk inside one read transaction, appending
 * each row to an ExportStream that flushes as chunks fill. export_tracking_data asks for the
 * target, picks the format from its extension and streams into the file, while tracking_csv and
 * tracking_json build the same text in memory.
 */
#include "export/tracking_export.h"

#include <charconv>
#include <cstdio>
#include <unordered_map>
#include <nlohmann/json.hpp>

#include "analytics/calendar.h"
#include "app/app_info.h"
#include "app/app_state.h"
#include "db/column_read.h"
#include "db/session_history.h"
#include "base/text_util.h"
#include "db/sql_transaction.h"
#include "export/export_file.h"
#include "export/save_target.h"

namespace {

// Selects only titles with play time, longest first; these fill the JSON "importedOrrelin" list.
constexpr const char* kImportedTotalsSql =
    "SELECT name, category, play_duration_seconds, imported_at FROM psn_titles\n"
    "         WHERE play_duration_seconds > 0 ORDER BY play_duration_seconds DESC";

// Written as the JSON "note" value, explaining the source values and the imported list.
constexpr const char* kNote =
    "source=live: Prozesserkennung am PC; source=estimated: aus dem Onlinestatus der PlayStation geschätzt; "
    "source=manual: von Hand eingetragen. importedOrrelin: Gesamtspielzeiten von Sony (keine Sessions).";

// The CSV's first line, with column names in the order append_csv_session writes the fields.
constexpr std::string_view kCsvHeader =
    "\xEF\xBB\xBFid,plattform,geraet,spiel,beginn,ende,dauer_sekunden,status,quelle\n";

// A JSON string as the json library writes it: quote, backslash and control characters
// escaped (\u00xx in lower-case hex where there is no short form), everything else as it is;
// invalid UTF-8 goes through the library, which replaces it.
void append_json_string(std::string& out, std::string_view text) {
  // Invalid UTF-8 takes the slow path through a json value dumped with error_handler_t::replace;
  // valid text is escaped here without building one.
  if (!utf8_is_valid(text)) {
    out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  out += '"';
  size_t plain = 0;  // start of the run of characters taken as they are
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes from 0x20 up pass unchanged, including each byte of a multi-byte character and 0x7F;
    // only quote, backslash and control bytes break the run.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Copies the unchanged run before the escaped byte in one append, then moves plain past it.
    // For a, tab, b this appends "a", then the tab's escape, and the final append copies "b".
    out.append(text, plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      }
    }
  }
  out.append(text, plain);
  out += '"';
}

void append_optional(std::string& out, const std::optional<std::string>& text) {
  if (text)
    append_json_string(out, *text);
  else
    out += "null";
}

void append_int(std::string& out, int64_t value) {
  // 24 bytes hold any int64; the longest is its minimum at 20 characters.
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  out.append(buf, end);
}

// format_rfc3339 without a text of its own per instant.
void append_rfc3339(std::string& out, int64_t instant) {
  constexpr int64_t kDay = 86'400;
  // Division truncates toward zero, so a negative instant is shifted to a non-negative time of
  // day: -1 gives days -1 and secs 86399, which is 1969-12-31T23:59:59+00:00.
  int64_t days = instant / kDay, secs = instant % kDay;
  if (secs < 0) {
    secs += kDay;
    days -= 1;
  }
  // Far enough inside int64 for the day arithmetic, then the year decides.
  if (days < -1'000'000'000 || days > 1'000'000'000) return;
  const CalendarDate d = civil_from_days(days);
  // %04d gives four digits only for years 0 to 9999; other years also write nothing.
  if (d.year < 0 || d.year > 9999) return;
  char text[32];
  const int n =
      std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d+00:00", d.year, d.month, d.day,
                    static_cast<int>(secs / 3'600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
  out.append(text, static_cast<size_t>(n));
}

void append_json_time(std::string& out, std::optional<int64_t> instant) {
  if (!instant) {
    out += "null";
    return;
  }
  out += '"';
  append_rfc3339(out, *instant);
  out += '"';
}

void append_csv_field(std::string& out, std::string_view text) {
  // Quotes the field only when a comma, quote, line break or semicolon occurs; inside, each quote
  // is doubled, so a"b becomes "a""b".
  if (text.find_first_of(",\"\n\r;") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void append_csv_session(std::string& out, const SessionRecord& s) {
  append_int(out, s.id);
  out += ',';
  append_csv_field(out, s.platform);
  out += ',';
  // A missing device or end leaves the field empty; the comma still follows, so the columns stay
  // aligned.
  if (s.device) append_csv_field(out, *s.device);
  out += ',';
  append_csv_field(out, s.game_name);
  out += ',';
  append_rfc3339(out, s.started_at);
  out += ',';
  if (s.ended_at) append_rfc3339(out, *s.ended_at);
  out += ',';
  append_int(out, s.duration_seconds);
  out += ',';
  append_csv_field(out, s.status);
  out += ',';
  append_csv_field(out, s.source);
  out += '\n';
}

// Everything before the sessions' list: the document's keys are in byte order, "sessions" last.
void append_json_head(std::string& out, const std::vector<ExportImportedTotal>& imported, int64_t exported_at) {
  out += "{\n  \"app\": ";
  append_json_string(out, "Quellarc " + std::string(kAppVersion));
  out += ",\n  \"exportedAt\": ";
  append_json_time(out, exported_at);
  out += ",\n  \"importedOrrelin\": ";
  // No totals give "[]"; otherwise the first element opens the list and the last one closes it.
  if (imported.empty()) out += "[]";
  for (size_t i = 0; i < imported.size(); ++i) {
    const auto& t = imported[i];
    out += i == 0 ? "[\n    {\n      \"category\": " : ",\n    {\n      \"category\": ";
    append_optional(out, t.category);
    out += ",\n      \"game\": ";
    append_json_string(out, t.name);
    out += ",\n      \"importedAt\": ";
    append_json_time(out, t.imported_at);
    out += ",\n      \"seconds\": ";
    append_int(out, t.seconds);
    out += "\n    }";
    if (i + 1 == imported.size()) out += "\n  ]";
  }
  out += ",\n  \"note\": ";
  append_json_string(out, kNote);
  out += ",\n  \"sessions\": ";
}

// One element of the sessions' list; `first` opens the list.
void append_json_session(std::string& out, const SessionRecord& s, bool first) {
  // Keys are in byte order, like the head's.
  out += first ? "[\n    {\n      \"device\": " : ",\n    {\n      \"device\": ";
  append_optional(out, s.device);
  out += ",\n      \"durationSeconds\": ";
  append_int(out, s.duration_seconds);
  out += ",\n      \"endedAt\": ";
  append_json_time(out, s.ended_at);
  out += ",\n      \"game\": ";
  append_json_string(out, s.game_name);
  out += ",\n      \"id\": ";
  append_int(out, s.id);
  out += ",\n      \"platform\": ";
  append_json_string(out, s.platform);
  out += ",\n      \"source\": ";
  append_json_string(out, s.source);
  out += ",\n      \"startedAt\": ";
  append_json_time(out, s.started_at);
  out += ",\n      \"status\": ";
  append_json_string(out, s.status);
  out += "\n    }";
}

// Closes the sessions' list and the document.
void append_json_tail(std::string& out, bool any_session) { out += any_session ? "\n  ]\n}" : "[]\n}"; }

// assign reuses the target string's buffer, which matters because for_each_export_session refills
// one SessionRecord for every row.
AppResult<void> assign_text(std::string& target, const Statement& stmt, int col) {
  auto view = read_text_view(stmt, col);
  if (!view) return std::unexpected(view.error());
  target.assign(*view);
  return {};
}

AppResult<void> assign_opt_text(std::optional<std::string>& target, const Statement& stmt, int col) {
  // A NULL column clears the value; otherwise an existing string is overwritten in place, and one
  // is created only when absent.
  if (sqlite3_column_type(stmt.handle(), col) == SQLITE_NULL) {
    target.reset();
    return {};
  }
  if (!target) target.emplace();
  return assign_text(*target, stmt, col);
}

}  // namespace

std::string format_rfc3339(int64_t instant) {
  std::string out;
  // Empty for an instant outside the years 0 to 9999.
  append_rfc3339(out, instant);
  return out;
}

std::string quote_csv_field(std::string_view text) {
  std::string out;
  append_csv_field(out, text);
  return out;
}

AppResult<void> for_each_export_session(Database& db, const std::function<AppResult<void>(const SessionRecord&)>& row) {
  // The table read through its start index in the listing's order (newest start first, equal
  // starts by descending id), names resolved once per game: the joined listing query pays its
  // title lookups on every row, and a sort here would hold every session at once.
  auto resolver = SessionTitleResolver::load(db);
  if (!resolver) return std::unexpected(resolver.error());
  auto stmt = db.prepare(
      "SELECT id, platform, app_id, game_name, started_at, ended_at, duration_seconds, status, source, device"
      " FROM sessions ORDER BY started_at DESC, id DESC");
  if (!stmt) return std::unexpected(stmt.error());
  std::unordered_map<std::string, std::unordered_map<int64_t, SessionTitle>> names;  // by platform, app id
  // One record is refilled for every row, so the reference passed to row is valid only during that
  // call. A caller that keeps rows must copy them, as load_export_sessions does.
  SessionRecord r;
  return for_each_row(*stmt, [&]() -> AppResult<void> {
    READ_OR_RETURN(r.id, read_int64(*stmt, 0));
    if (auto read = assign_text(r.platform, *stmt, 1); !read) return read;
    READ_OR_RETURN(r.app_id, read_int64(*stmt, 2));
    READ_OR_RETURN(r.started_at, read_int64(*stmt, 4));
    READ_OR_RETURN(r.ended_at, read_opt_int64(*stmt, 5));
    READ_OR_RETURN(r.duration_seconds, read_int64(*stmt, 6));
    if (auto read = assign_text(r.status, *stmt, 7); !read) return read;
    if (auto read = assign_text(r.source, *stmt, 8); !read) return read;
    if (auto read = assign_opt_text(r.device, *stmt, 9); !read) return read;
    // Caches resolutions by platform, then app id. try_emplace inserts an empty entry the first
    // time a pair is seen and resolve fills it, so each pair is resolved once.
    auto& by_app = names[r.platform];
    auto [it, fresh] = by_app.try_emplace(r.app_id);
    if (fresh) it->second = resolver->resolve(r.platform, r.app_id);
    // Without an own name, the resolved title replaces the stored game_name, and column 3 is not
    // read at all.
    if (!it->second.own_name)
      r.game_name = it->second.name;
    else if (auto read = assign_text(r.game_name, *stmt, 3); !read)
      return read;
    // The caller's error is what this lambda hands back to for_each_row.
    return row(r);
  });
}

AppResult<std::vector<SessionRecord>> load_export_sessions(Database& db) {
  // Holds every session at once, unlike the streamed path.
  std::vector<SessionRecord> out;
  auto read = for_each_export_session(db, [&](const SessionRecord& r) -> AppResult<void> {
    out.push_back(r);
    return {};
  });
  if (!read) return std::unexpected(read.error());
  return out;
}

AppResult<std::vector<ExportImportedTotal>> load_export_imported_totals(Database& db) {
  auto stmt = db.prepare(kImportedTotalsSql);
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<ExportImportedTotal> out;
  auto read = for_each_row(*stmt, [&]() -> AppResult<void> {
    ExportImportedTotal t;
    READ_OR_RETURN(t.name, read_text(*stmt, 0));
    READ_OR_RETURN(t.category, read_opt_text(*stmt, 1));
    READ_OR_RETURN(t.seconds, read_int64(*stmt, 2));
    READ_OR_RETURN(t.imported_at, read_opt_int64(*stmt, 3));
    out.push_back(std::move(t));
    return {};
  });
  if (!read) return std::unexpected(read.error());
  return out;
}

std::string tracking_csv(const std::vector<SessionRecord>& sessions) {
  // In-memory form of the CSV export, in the same format as the streamed one.
  std::string out(kCsvHeader);
  for (const auto& s : sessions) append_csv_session(out, s);
  return out;
}

std::string tracking_json(const std::vector<SessionRecord>& sessions, const std::vector<ExportImportedTotal>& imported,
                          int64_t exported_at) {
  // Written as a stream: a json tree of 100,000 sessions costs more than the rest of the export.
  // The bytes are those of a plain json object (keys in byte order) dumped with two spaces.
  std::string out;
  // Uses the same pieces as write_tracking_export, so both paths give identical text for identical
  // input.
  append_json_head(out, imported, exported_at);
  for (size_t i = 0; i < sessions.size(); ++i) append_json_session(out, sessions[i], i == 0);
  append_json_tail(out, !sessions.empty());
  return out;
}

std::optional<ExportFormat> export_format_of(const std::filesystem::path& path) {
  // Matches the last extension without regard to case; any other extension, or none, gives none.
  std::string ext = path.extension().string();
  if (ext.empty()) return std::nullopt;
  ext.erase(0, 1);
  if (same_extension(ext, "csv")) return ExportFormat::Csv;
  if (same_extension(ext, "json")) return ExportFormat::Json;
  return std::nullopt;
}

AppResult<void> write_tracking_export(Database& db, ExportFormat format, int64_t exported_at, ExportStream& out) {
  SqlTransaction snapshot(db);  // sessions and imported totals of one moment
  // Begins before any query; if it fails, nothing has been appended yet.
  if (auto begun = snapshot.begin(); !begun) return std::unexpected(begun.error());
  std::string& text = out.text();
  // Tracks whether no session has been written yet; it opens the JSON list and later tells the
  // tail whether any session was written.
  bool first = true;
  if (format == ExportFormat::Csv) {
    text += kCsvHeader;
  } else {
    // Imported totals are read only for JSON; the CSV holds sessions alone.
    auto imported = load_export_imported_totals(db);
    if (!imported) return std::unexpected(imported.error());
    append_json_head(text, *imported, exported_at);
  }
  auto walked = for_each_export_session(db, [&](const SessionRecord& s) -> AppResult<void> {
    if (format == ExportFormat::Csv)
      append_csv_session(text, s);
    else
      append_json_session(text, s, first);
    first = false;
    // A failed write ends the walk; the stream's owner words that failure.
    if (!out.flush_if_full()) return std::unexpected(AppError::message("Schreiben abgebrochen."));
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  // The tail stays in the buffer; the final flush is left to the caller, which write_export_file
  // does when this succeeds.
  if (format == ExportFormat::Json) append_json_tail(text, !first);
  return {};
}

AppResult<std::optional<std::string>> export_tracking_data(AppState& state, Desktop* desktop) {
  if (!desktop) return std::unexpected(AppError::message("Kein Dialog verfügbar."));
  const int64_t now = state.platform.clock->now_unix();
  // Refreshed before the local date is taken, so the suggested name uses the current time zone.
  refresh_local_time_zone();
  SaveQuestion question{
      .title = "Trackingdaten exportieren",
      .suggested_name = "orrelin-export-" + format_date(local_date_from_unix(now)) + ".json",
      .filters = {{"JSON (alle Daten)", {"*.json", "*.JSON"}}, {"CSV (Sessions)", {"*.csv", "*.CSV"}}},
      .folder = documents_folder(),
      .keeps = [](const std::string& ext) { return same_extension(ext, "csv") || same_extension(ext, "json"); },
      .fallback = "json",
  };
  auto target = ask_save_path(*desktop, question);
  if (!target) return std::unexpected(target.error());
  if (!*target) return std::optional<std::string>();
  const std::filesystem::path path = **target;
  // Anything not CSV is written as JSON. ask_save_path only returns a csv or json extension here,
  // since others are replaced with json.
  const bool csv = export_format_of(path) == ExportFormat::Csv;

  // Streamed from a reading connection: the tracker's writes go on meanwhile, and the export
  // holds one buffer of text however many sessions there are.
  const int64_t exported_at = state.platform.clock->now_unix();
  auto written = with_read_db(state, [&](Database& db) {
    return write_export_file(path, [&](ExportStream& out) {
      return write_tracking_export(db, csv ? ExportFormat::Csv : ExportFormat::Json, exported_at, out);
    });
  });
  if (!written) return std::unexpected(written.error());
  return std::optional<std::string>(path.string());
}
