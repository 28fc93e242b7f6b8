#pragma once
// "get_timeline": one page of all recorded sessions, newest first, filtered by platform and by a
// range relative to today, paged by key (start time and id of the last row shown). One row more
// than the page size is fetched to learn whether a further page exists; rows are never counted.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "db/session_records.h"
#include "db/sqlite.h"

struct TimelineCursor {
  int64_t started_at = 0;
  int64_t id = 0;
  bool operator==(const TimelineCursor&) const = default;
};

struct TimelinePage {
  std::vector<SessionRecord> sessions;
  std::optional<TimelineCursor> next;
};

// The checked arguments, built before the database lock is taken.
struct TimelineQuery {
  std::optional<std::string> platform;  // none: every platform
  std::optional<int64_t> range_start;   // none: no time limit
  int64_t now = 0;
  std::optional<TimelineCursor> before;
  int64_t page_size = 60;
};

inline constexpr int64_t kTimelineDefaultLimit = 60;
inline constexpr int64_t kTimelineMaxLimit = 200;

// A `before` argument: {"startedAt", "id"} (other members ignored) or [startedAt, id]. The error
// is the reason part of the argument error.
AppResult<TimelineCursor> parse_timeline_cursor(const nlohmann::json& value);

// Refuses unknown platform ("Unbekannte Plattform: {}") and range ("Unbekannter Zeitraum: {}")
// texts, platform first; computes the range start from local midnight and clamps the limit.
AppResult<TimelineQuery> prepare_timeline_query(int64_t now, const std::optional<std::string>& platform,
                                                const std::optional<std::string>& range,
                                                std::optional<TimelineCursor> before, std::optional<int64_t> limit);
// The caller holds the database lock.
AppResult<TimelinePage> run_timeline_query(Database& db, const TimelineQuery& query);
// Both steps; for callers that hold the lock already.
AppResult<TimelinePage> query_timeline(Database& db, int64_t now, const std::optional<std::string>& platform,
                                       const std::optional<std::string>& range, std::optional<TimelineCursor> before,
                                       std::optional<int64_t> limit);
