#include "export/tracking_export.h"

#include <cstdio>
#include <algorithm>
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

constexpr const char* kImportedTotalsSql =
    "SELECT name, category, play_duration_seconds, imported_at FROM psn_titles\n"
    "         WHERE play_duration_seconds > 0 ORDER BY play_duration_seconds DESC";

constexpr const char* kNote =
    "source=live: Prozesserkennung am PC; source=estimated: aus dem Onlinestatus der PlayStation geschätzt; "
    "source=manual: von Hand eingetragen. importedOrrelin: Gesamtspielzeiten von Sony (keine Sessions).";

constexpr std::string_view kCsvHeader = "\xEF\xBB\xBFid,plattform,geraet,spiel,beginn,ende,dauer_sekunden,status,quelle\n";

// A JSON string as the json library writes it: quote, backslash and control characters
// escaped (\u00xx in lower-case hex where there is no short form), everything else as it is;
// invalid UTF-8 goes through the library, which replaces it.
void append_json_string(std::string& out, std::string_view text) {
  if (!utf8_is_valid(text)) {
    out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void append_optional(std::string& out, const std::optional<std::string>& text) {
  if (text) append_json_string(out, *text);
  else out += "null";
}

}  // namespace

std::string format_rfc3339(int64_t instant) {
  constexpr int64_t kDay = 86'400;
  int64_t days = instant / kDay, secs = instant % kDay;
  if (secs < 0) {
    secs += kDay;
    days -= 1;
  }
  // Far enough inside int64 for the day arithmetic, then the year decides.
  if (days < -1'000'000'000 || days > 1'000'000'000) return {};
  const CalendarDate d = civil_from_days(days);
  if (d.year < 0 || d.year > 9999) return {};
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d+00:00", d.year, d.month, d.day,
                static_cast<int>(secs / 3'600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
  return out;
}

std::string quote_csv_field(std::string_view text) {
  if (text.find_first_of(",\"\n\r;") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

AppResult<std::vector<SessionRecord>> load_export_sessions(Database& db) {
  // A plain scan of the table, names resolved once per game and the order made here: the joined
  // listing query pays its title lookups on every row, which at 100,000 sessions takes seconds.
  auto resolver = SessionTitleResolver::load(db);
  if (!resolver) return std::unexpected(resolver.error());
  auto stmt = db.prepare(
      "SELECT id, platform, app_id, game_name, started_at, ended_at, duration_seconds, status, source, device"
      " FROM sessions");
  if (!stmt) return std::unexpected(stmt.error());
  std::unordered_map<std::string, std::unordered_map<int64_t, SessionTitle>> names;  // by platform, app id
  std::vector<SessionRecord> out;
  auto read = for_each_row(*stmt, [&]() -> AppResult<void> {
    SessionRecord& r = out.emplace_back();
    READ_OR_RETURN(r.id, read_int64(*stmt, 0));
    READ_OR_RETURN(r.platform, read_text(*stmt, 1));
    READ_OR_RETURN(r.app_id, read_int64(*stmt, 2));
    READ_OR_RETURN(r.started_at, read_int64(*stmt, 4));
    READ_OR_RETURN(r.ended_at, read_opt_int64(*stmt, 5));
    READ_OR_RETURN(r.duration_seconds, read_int64(*stmt, 6));
    READ_OR_RETURN(r.status, read_text(*stmt, 7));
    READ_OR_RETURN(r.source, read_text(*stmt, 8));
    READ_OR_RETURN(r.device, read_opt_text(*stmt, 9));
    auto& by_app = names[r.platform];
    auto [it, fresh] = by_app.try_emplace(r.app_id);
    if (fresh) it->second = resolver->resolve(r.platform, r.app_id);
    if (it->second.own_name) READ_OR_RETURN(r.game_name, read_text(*stmt, 3));
    else r.game_name = it->second.name;
    return {};
  });
  if (!read) return std::unexpected(read.error());
  // The listing's order: newest start first, equal starts by descending id.
  std::sort(out.begin(), out.end(), [](const SessionRecord& a, const SessionRecord& b) {
    return a.started_at != b.started_at ? a.started_at > b.started_at : a.id > b.id;
  });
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
  std::string out(kCsvHeader);
  out.reserve(kCsvHeader.size() + sessions.size() * 120);
  for (const auto& s : sessions) {
    out += std::to_string(s.id);
    out += ',';
    out += quote_csv_field(s.platform);
    out += ',';
    if (s.device) out += quote_csv_field(*s.device);
    out += ',';
    out += quote_csv_field(s.game_name);
    out += ',';
    out += format_rfc3339(s.started_at);
    out += ',';
    if (s.ended_at) out += format_rfc3339(*s.ended_at);
    out += ',';
    out += std::to_string(s.duration_seconds);
    out += ',';
    out += quote_csv_field(s.status);
    out += ',';
    out += quote_csv_field(s.source);
    out += '\n';
  }
  return out;
}

std::string tracking_json(const std::vector<SessionRecord>& sessions, const std::vector<ExportImportedTotal>& imported,
                          int64_t exported_at) {
  // Written as a stream: a json tree of 100,000 sessions costs more than the rest of the export.
  // The bytes are those of a plain json object (keys in byte order) dumped with two spaces.
  std::string out;
  out.reserve(512 + sessions.size() * 320);
  out += "{\n  \"app\": ";
  append_json_string(out, "Quellarc " + std::string(kAppVersion));
  out += ",\n  \"exportedAt\": ";
  append_json_string(out, format_rfc3339(exported_at));
  out += ",\n  \"importedOrrelin\": ";
  if (imported.empty()) out += "[]";
  for (size_t i = 0; i < imported.size(); ++i) {
    const auto& t = imported[i];
    out += i == 0 ? "[\n    {\n      \"category\": " : ",\n    {\n      \"category\": ";
    append_optional(out, t.category);
    out += ",\n      \"game\": ";
    append_json_string(out, t.name);
    out += ",\n      \"importedAt\": ";
    append_optional(out, t.imported_at ? std::optional(format_rfc3339(*t.imported_at)) : std::nullopt);
    out += ",\n      \"seconds\": ";
    out += std::to_string(t.seconds);
    out += "\n    }";
    if (i + 1 == imported.size()) out += "\n  ]";
  }
  out += ",\n  \"note\": ";
  append_json_string(out, kNote);
  out += ",\n  \"sessions\": ";
  if (sessions.empty()) out += "[]";
  for (size_t i = 0; i < sessions.size(); ++i) {
    const auto& s = sessions[i];
    out += i == 0 ? "[\n    {\n      \"device\": " : ",\n    {\n      \"device\": ";
    append_optional(out, s.device);
    out += ",\n      \"durationSeconds\": ";
    out += std::to_string(s.duration_seconds);
    out += ",\n      \"endedAt\": ";
    append_optional(out, s.ended_at ? std::optional(format_rfc3339(*s.ended_at)) : std::nullopt);
    out += ",\n      \"game\": ";
    append_json_string(out, s.game_name);
    out += ",\n      \"id\": ";
    out += std::to_string(s.id);
    out += ",\n      \"platform\": ";
    append_json_string(out, s.platform);
    out += ",\n      \"source\": ";
    append_json_string(out, s.source);
    out += ",\n      \"startedAt\": ";
    append_json_string(out, format_rfc3339(s.started_at));
    out += ",\n      \"status\": ";
    append_json_string(out, s.status);
    out += "\n    }";
    if (i + 1 == sessions.size()) out += "\n  ]";
  }
  out += "\n}";
  return out;
}

std::optional<ExportFormat> export_format_of(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (ext.empty()) return std::nullopt;
  ext.erase(0, 1);
  if (same_extension(ext, "csv")) return ExportFormat::Csv;
  if (same_extension(ext, "json")) return ExportFormat::Json;
  return std::nullopt;
}

AppResult<std::string> build_tracking_export(Database& db, ExportFormat format, int64_t exported_at) {
  SqlTransaction snapshot(db);  // sessions and imported totals of one moment
  if (auto begun = snapshot.begin(); !begun) return std::unexpected(begun.error());
  auto sessions = load_export_sessions(db);
  if (!sessions) return std::unexpected(sessions.error());
  if (format == ExportFormat::Csv) return tracking_csv(*sessions);
  auto imported = load_export_imported_totals(db);
  if (!imported) return std::unexpected(imported.error());
  return tracking_json(*sessions, *imported, exported_at);
}

AppResult<std::optional<std::string>> export_tracking_data(AppState& state, Desktop* desktop) {
  if (!desktop) return std::unexpected(AppError::message("Kein Dialog verfügbar."));
  const int64_t now = state.platform.clock->now_unix();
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
  const bool csv = export_format_of(path) == ExportFormat::Csv;

  // Built under the lock, written after it is released, so the disk never holds up the tracker.
  auto content = with_read_db(state, [&](Database& db) {
    return build_tracking_export(db, csv ? ExportFormat::Csv : ExportFormat::Json, state.platform.clock->now_unix());
  });
  if (!content) return std::unexpected(content.error());
  if (auto written = write_export_file(path, *content); !written) return std::unexpected(written.error());
  return std::optional<std::string>(path.string());
}
