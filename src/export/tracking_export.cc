#include "export/tracking_export.h"

#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "analytics/calendar.h"
#include "app/app_info.h"
#include "app/app_state.h"
#include "db/column_read.h"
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

nlohmann::json time_or_null(const std::optional<int64_t>& instant) {
  return instant ? nlohmann::json(format_rfc3339(*instant)) : nlohmann::json(nullptr);
}

nlohmann::json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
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
  // A plain json object keeps its keys in byte order, which is the file's order.
  nlohmann::json doc = nlohmann::json::object();
  doc["app"] = "Quellarc " + std::string(kAppVersion);
  doc["exportedAt"] = format_rfc3339(exported_at);
  nlohmann::json totals = nlohmann::json::array();
  for (const auto& t : imported) {
    totals.push_back({{"category", text_or_null(t.category)},
                      {"game", t.name},
                      {"importedAt", time_or_null(t.imported_at)},
                      {"seconds", t.seconds}});
  }
  doc["importedOrrelin"] = std::move(totals);
  doc["note"] = kNote;
  nlohmann::json list = nlohmann::json::array();
  list.get_ref<nlohmann::json::array_t&>().reserve(sessions.size());
  for (const auto& s : sessions) {
    list.push_back({{"device", text_or_null(s.device)},
                    {"durationSeconds", s.duration_seconds},
                    {"endedAt", time_or_null(s.ended_at)},
                    {"game", s.game_name},
                    {"id", s.id},
                    {"platform", s.platform},
                    {"source", s.source},
                    {"startedAt", format_rfc3339(s.started_at)},
                    {"status", s.status}});
  }
  doc["sessions"] = std::move(list);
  // Names from launchers and process lists may be invalid UTF-8: replaced, never a failure.
  return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<ExportFormat> export_format_of(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (ext.empty()) return std::nullopt;
  ext.erase(0, 1);
  if (same_extension(ext, "csv")) return ExportFormat::Csv;
  if (same_extension(ext, "json")) return ExportFormat::Json;
  return std::nullopt;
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
  auto content = with_read_db(state, [&](Database& db) -> AppResult<std::string> {
    SqlTransaction snapshot(db);  // sessions and imported totals of one moment
    if (auto begun = snapshot.begin(); !begun) return std::unexpected(begun.error());
    auto sessions = list_sessions_page(db, std::numeric_limits<int64_t>::max(), 0);
    if (!sessions) return std::unexpected(sessions.error());
    if (csv) return tracking_csv(*sessions);
    auto imported = load_export_imported_totals(db);
    if (!imported) return std::unexpected(imported.error());
    return tracking_json(*sessions, *imported, state.platform.clock->now_unix());
  });
  if (!content) return std::unexpected(content.error());
  if (auto written = write_export_file(path, *content); !written) return std::unexpected(written.error());
  return std::optional<std::string>(path.string());
}
