// Arms of the library, title and session commands.
#include <fmt/format.h>

#include <algorithm>

#include "app/app_state.h"
#include "app/library_sources.h"
#include "commands/args.h"
#include "commands/command_arms.h"
#include "commands/ignored_games.h"
#include "commands/library_commands.h"
#include "commands/library_json.h"
#include "commands/session_edit.h"
#include "commands/session_json.h"
#include "commands/settings_commands.h"
#include "commands/timeline.h"
#include "commands/title_merge.h"
#include "db/title_catalogue.h"
#include "db/title_detail.h"
#include "metadata/metadata_refresh.h"

namespace {

// The current time in Unix seconds, taken from the platform clock so the bodies never read the
// system time themselves.
int64_t now_of(const AppState& state) { return state.platform.clock->now_unix(); }

// The events are taken by value and moved into the answer only when the record was produced. An
// error is answered alone, so a failed session edit emits no event.
CommandResult session_record_answer(AppResult<SessionRecord> record, std::vector<std::string> events) {
  return answer_with(std::move(record),
                     [&](const SessionRecord& r) { return answer(serialize_session_record(r), std::move(events)); });
}

// The events for commands that regroup titles, emitted in this order: library first, then
// sessions.
const std::vector<std::string> kRegrouped = {kLibraryChangedEvent, kSessionsChangedEvent};

// The most sessions one "get_title_sessions" answer holds.
constexpr int64_t kTitleSessionsMaxLimit = 200;

}  // namespace

CommandResult arm_get_games(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.app_state(); });
  if (!args) return std::unexpected(args.error());
  AppState& state = **args;
  const int64_t now = now_of(state);
  // The list is computed against the same `now` that was read before the read lock was taken, and
  // it is answered as a JSON array.
  return answer_with(with_read_db(state, [now](Database& db) { return list_games(db, now); }),
                     [](const std::vector<GameEntry>& games) { return answer(serialize_game_list(games)); });
}

CommandResult arm_get_title_detail(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    int64_t title_id;
  };
  auto args = read_args(req, [](ArgReader& a) { return Args{a.app_state(), a.i64("titleId")}; });
  if (!args) return std::unexpected(args.error());
  const int64_t now = now_of(*args->state);
  auto detail = with_read_db(*args->state, [&](Database& db) { return load_title_detail(db, args->title_id, now); });
  if (!detail) return std::unexpected(detail.error());
  // The body found no title with this id. That is answered as an error naming the id, for example
  // "Das Spiel (ID 42) ist nicht bekannt." for id 42.
  if (!*detail) return message_error(fmt::format("Das Spiel (ID {}) ist nicht bekannt.", args->title_id));
  return answer(serialize_title_detail(**detail));
}

CommandResult arm_get_title_sessions(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    int64_t title_id;
    int64_t offset;
    std::optional<int64_t> limit;
  };
  auto args = read_args(req, [](ArgReader& a) {
    return Args{a.app_state(), a.i64("titleId"), a.i64("offset"), a.opt_i64("limit")};
  });
  if (!args) return std::unexpected(args.error());
  // With no limit given, kTitleSessionPage is used, and the result is clamped to 1..200. For
  // example, limit 0 becomes 1, -5 becomes 1, and 500 becomes 200. The offset is passed on as it
  // was read.
  const int64_t count = std::clamp<int64_t>(args->limit.value_or(kTitleSessionPage), 1, kTitleSessionsMaxLimit);
  auto sessions = with_read_db(
      *args->state, [&](Database& db) { return load_title_sessions(db, args->title_id, args->offset, count); });
  if (!sessions) return std::unexpected(sessions.error());
  // The answer starts as an empty array, so a title without sessions is answered with [] rather
  // than null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& r : *sessions) list.push_back(serialize_session_record(r));
  return answer(std::move(list));
}

CommandResult arm_set_play_status(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    int64_t title_id;
    std::optional<std::string> status;
  };
  auto args = read_args(req, [](ArgReader& a) { return Args{a.app_state(), a.i64("titleId"), a.opt_text("status")}; });
  if (!args) return std::unexpected(args.error());
  // This goes through with_db rather than with_read_db because it writes. The status stays
  // optional and is handed to set_play_status as it was read. "library-changed" is emitted only on
  // success.
  return answer_null(
      with_db(*args->state, [&](Database& db) { return set_play_status(db, args->title_id, args->status); }),
      {kLibraryChangedEvent});
}

CommandResult arm_set_game_ignored(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    uint32_t app_id;
    bool ignored;
    std::optional<std::string> platform;
  };
  auto args = read_args(req, [](ArgReader& a) {
    return Args{a.app_state(), a.u32("appId"), a.boolean("ignored"), a.opt_text("platform")};
  });
  if (!args) return std::unexpected(args.error());
  // Only the arguments' types are checked here. update_game_ignored applies the default platform
  // and rejects unknown platform names.
  return answer_null(
      with_db(*args->state,
              [&](Database& db) { return update_game_ignored(db, args->app_id, args->ignored, args->platform); }),
      {kLibraryChangedEvent});
}

CommandResult arm_merge_titles(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    int64_t source;
    int64_t target;
  };
  auto args = read_args(req, [](ArgReader& a) { return Args{a.app_state(), a.i64("source"), a.i64("target")}; });
  if (!args) return std::unexpected(args.error());
  // Both ids are handed to merge_titles unchanged. On success the answer is null, with the library
  // and sessions events in that order.
  return answer_null(with_db(*args->state, [&](Database& db) { return merge_titles(db, args->source, args->target); }),
                     kRegrouped);
}

CommandResult arm_split_title_entry(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    std::string platform;
    int64_t local_id;
  };
  auto args = read_args(req, [](ArgReader& a) { return Args{a.app_state(), a.text("platform"), a.i64("localId")}; });
  if (!args) return std::unexpected(args.error());
  const int64_t now = now_of(*args->state);
  auto title =
      with_db(*args->state, [&](Database& db) { return split_title_entry(db, args->platform, args->local_id, now); });
  // The answer is the title id returned by split_title_entry, followed by the regrouping events.
  return answer_with(std::move(title), [](int64_t title_id) { return answer(title_id, kRegrouped); });
}

CommandResult arm_get_timeline(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    std::optional<std::string> platform;
    std::optional<std::string> range;
    std::optional<TimelineCursor> before;
    std::optional<int64_t> limit;
  };
  auto args = read_args(req, [](ArgReader& a) {
    // "before" is converted by parse_timeline_cursor only when it is present, so a malformed
    // cursor fails during argument reading.
    return Args{a.app_state(), a.opt_text("platform"), a.opt_text("range"),
                a.opt_converted<TimelineCursor>("before", parse_timeline_cursor), a.opt_i64("limit")};
  });
  if (!args) return std::unexpected(args.error());
  // All options are validated and resolved against the current time before the database is opened.
  // An invalid range or limit is answered without any read.
  auto query = prepare_timeline_query(now_of(*args->state), args->platform, args->range, args->before, args->limit);
  if (!query) return std::unexpected(query.error());
  return answer_with(with_read_db(*args->state, [&](Database& db) { return run_timeline_query(db, *query); }),
                     [](const TimelinePage& page) { return answer(serialize_timeline_page(page)); });
}

CommandResult arm_update_session(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    int64_t id;
    int64_t started_at;
    int64_t ended_at;
  };
  auto args = read_args(req, [](ArgReader& a) {
    return Args{a.app_state(), a.i64("id"), a.i64("startedAt"), a.i64("endedAt")};
  });
  if (!args) return std::unexpected(args.error());
  const int64_t now = now_of(*args->state);
  // On success the answer is the record as stored after the edit. Both the times and `now` are
  // handed to update_session_times, which decides what is accepted.
  return session_record_answer(
      with_db(*args->state,
              [&](Database& db) { return update_session_times(db, args->id, args->started_at, args->ended_at, now); }),
      {kSessionsChangedEvent});
}

CommandResult arm_delete_session(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    int64_t id;
  };
  auto args = read_args(req, [](ArgReader& a) { return Args{a.app_state(), a.i64("id")}; });
  if (!args) return std::unexpected(args.error());
  // Deleting answers null and emits only "sessions-changed".
  return answer_null(with_db(*args->state, [&](Database& db) { return delete_session(db, args->id); }),
                     {kSessionsChangedEvent});
}

CommandResult arm_add_manual_session(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    int64_t title_id;
    std::string platform;
    int64_t started_at;
    int64_t ended_at;
  };
  auto args = read_args(req, [](ArgReader& a) {
    return Args{a.app_state(), a.i64("titleId"), a.text("platform"), a.i64("startedAt"), a.i64("endedAt")};
  });
  if (!args) return std::unexpected(args.error());
  const int64_t now = now_of(*args->state);
  // A manual session answers its new record and emits "sessions-changed" followed by
  // "library-changed".
  return session_record_answer(with_db(*args->state,
                                       [&](Database& db) {
                                         return insert_manual_session(db, args->title_id, args->platform,
                                                                      args->started_at, args->ended_at, now);
                                       }),
                               {kSessionsChangedEvent, kLibraryChangedEvent});
}

CommandResult arm_rescan_games(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.app_state(); });
  if (!args) return std::unexpected(args.error());
  // The rescan has no error path here. The metadata refresh is started with false once the scan
  // has returned, and the report is answered with "library-changed".
  const RescanReport report = rescan_games(**args, *library_sources(*req.app));
  start_metadata_refresh(*req.app, *args, false);
  return answer(serialize_rescan_report(report), {kLibraryChangedEvent});
}

CommandResult arm_refresh_game_data(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.app_state(); });
  if (!args) return std::unexpected(args.error());
  auto changed_sessions = refresh_game_data(**args, *library_sources(*req.app));
  // The metadata refresh is started, with true, only when the name copy succeeded. An error from
  // refresh_game_data is answered without starting it.
  if (changed_sessions) start_metadata_refresh(*req.app, *args, true);
  return answer_with(std::move(changed_sessions), [](uint64_t changed) {
    return answer(changed, {kLibraryChangedEvent, kSessionsChangedEvent});
  });
}

CommandResult arm_epic_rescan(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.app_state(); });
  if (!args) return std::unexpected(args.error());
  // The Epic rescan has no error path here. The metadata refresh is started with false, as after
  // the full rescan.
  const PlatformInfo info = epic_rescan(**args, *library_sources(*req.app));
  start_metadata_refresh(*req.app, *args, false);
  return answer(serialize_platform_info(info), {kLibraryChangedEvent});
}

CommandResult arm_get_platforms(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.app_state(); });
  if (!args) return std::unexpected(args.error());
  // The PlayStation client may not be managed. Its pointer is then null, and platforms_overview
  // falls back to the status stored in the database.
  auto psn = req.app->states().get<PsnClient>();
  return answer(serialize_platforms_overview(platforms_overview(**args, psn.get())));
}
