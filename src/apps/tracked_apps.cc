/*
 * Reads the tracked_apps table and computes local-midnight timestamps for the day-based
 * statistics. load_tracked_apps steps a cached statement over all rows and checks each column's
 * storage type first, so a wrongly typed value is reported as a database error instead of being
 * read as zero or empty text; tracked_exe_names builds on it. local_day_start turns today's local
 * date into a day count, steps back, turns that into a date again and asks mktime for its midnight
 * under both daylight-saving assumptions.
 */
#include "apps/tracked_apps.h"

#include <ctime>
#include <optional>

AppResult<std::vector<TrackedApp>> load_tracked_apps(Database& db) {
  auto stmt = db.prepare_cached("SELECT id, exe_name, name, mode, enabled FROM tracked_apps ORDER BY id");
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<TrackedApp> apps;
  while (true) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    sqlite3_stmt* h = stmt->handle();
    // One wrongly typed row fails the whole load; no partial list is returned.
    if (sqlite3_column_type(h, 0) != SQLITE_INTEGER || sqlite3_column_type(h, 1) != SQLITE_TEXT ||
        sqlite3_column_type(h, 2) != SQLITE_TEXT || sqlite3_column_type(h, 3) != SQLITE_TEXT ||
        sqlite3_column_type(h, 4) != SQLITE_INTEGER)
      return db_error("unexpected column type in tracked_apps");
    TrackedApp app{stmt->int64(0), stmt->text(1), stmt->text(2), stmt->text(3), stmt->int64(4) != 0};
    apps.push_back(std::move(app));
  }
  return apps;
}

AppResult<std::set<std::string>> tracked_exe_names(Database& db) {
  auto apps = load_tracked_apps(db);
  if (!apps) return std::unexpected(apps.error());
  std::set<std::string> names;
  for (const TrackedApp& app : *apps) names.insert(app.exe_name);
  return names;
}

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March so the leap day falls last; 1970-01-01 gives y 1969, era 4, yoe
  // 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  // Floors the division for negative years, e.g. y = -1 gives era -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  // The inverse of days_from_civil: shifts day 0 to 0000-03-01, splits into 400-year eras, and
  // moves January and February back into the next year at the end.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

// Local midnight of the date under one daylight-saving assumption, if it really is that.
std::optional<int64_t> midnight_as(int64_t y, unsigned m, unsigned d, int isdst) {
  std::tm tm{};
  tm.tm_year = static_cast<int>(y - 1900);
  tm.tm_mon = static_cast<int>(m) - 1;
  tm.tm_mday = static_cast<int>(d);
  tm.tm_isdst = isdst;
  // mktime may shift a midnight that does not exist; converting back and requiring the same date
  // at 00:00:00 rejects any result that is not truly that day's midnight under this isdst.
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  std::tm back{};
  if (!localtime_r(&t, &back)) return std::nullopt;
  if (back.tm_year != static_cast<int>(y - 1900) || back.tm_mon != static_cast<int>(m) - 1 ||
      back.tm_mday != static_cast<int>(d) || back.tm_hour != 0 || back.tm_min != 0 || back.tm_sec != 0)
    return std::nullopt;
  return static_cast<int64_t>(t);
}

}  // namespace

int64_t local_day_start(int days_back, int64_t now) {
  const std::time_t t = static_cast<std::time_t>(now);
  std::tm today{};
  localtime_r(&t, &today);
  int64_t y = 0;
  unsigned m = 0, d = 0;
  civil_from_days(days_from_civil(today.tm_year + 1900, static_cast<unsigned>(today.tm_mon + 1),
                                  static_cast<unsigned>(today.tm_mday)) -
                      days_back,
                  y, m, d);
  std::optional<int64_t> best;
  // Both isdst values are tried and the earliest valid instant kept, so a midnight that occurs
  // twice yields the first one; if neither round-trips, the midnight was skipped.
  for (int isdst : {0, 1}) {
    auto candidate = midnight_as(y, m, d, isdst);
    if (candidate && (!best || *candidate < *best)) best = candidate;
  }
  if (best) return *best;
  // Fallback in whole 86400-second days, e.g. days_back 2 gives now - 172800, which is generally
  // not a midnight.
  return now - static_cast<int64_t>(days_back) * 86'400;
}
