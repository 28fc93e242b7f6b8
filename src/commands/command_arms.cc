/*
 * Holds the dispatcher arms for tracking, settings, library, sessions, reports, tracked
 * applications and links. Each arm reads its arguments in order with READ_ARG, so the first
 * failure answers the request and later arguments are not read. The arm then calls a body and
 * answers through reply_ok, reply_error or reply_null. Arms that query the database directly hold
 * AppState's db_mutex only around the query and release it before answering. Scans run through
 * run_as_task and then on_blocking_worker, which lets only the first answer through.
 */
#include "commands/command_arms.h"

#include <atomic>
#include <exception>
#include <mutex>

#include "analytics/activity_pattern.h"
#include "analytics/dashboard.h"
#include "analytics/day_sessions.h"
#include "app/app_links.h"
#include "app/app_state.h"
#include "app/app_tracker_events.h"
#include "commands/args.h"
#include "commands/library_commands.h"
#include "commands/settings_commands.h"
#include "commands/settings_info.h"
#include "commands/settings_replies.h"
#include "commands/state_bodies.h"
#include "db/title_catalogue.h"
#include "db/title_detail.h"
#include "base/log.h"

// Reads one argument; the first failure answers the request and ends the arm.
#define READ_ARG(var, expr)                                 \
  auto var = (expr);                                        \
  if (!var) return reply_fail(req, std::move(var).error())

namespace {

// Each event name goes out with a null payload, in list order.
void emit_events(AppHandle& app, const std::vector<std::string>& events) {
  for (const auto& e : events) app.emit(e, nullptr);
}

// A failed body answers its error and emits nothing. On success the events are emitted before
// reply_ok sends the reply.
void answer(CommandRequest& req, BodyResult result) {
  if (!result) return reply_error(req, std::move(result).error());
  emit_events(*req.app, result->events);
  reply_ok(req, std::move(result->reply));
}

void answer(CommandRequest& req, AppResult<nlohmann::ordered_json> result) {
  if (!result) return reply_error(req, std::move(result).error());
  reply_ok(req, std::move(*result));
}

void answer(CommandRequest& req, AppResult<void> result) {
  if (!result) return reply_error(req, std::move(result).error());
  reply_null(req);
}

// Lets only the first answer through.
class OnceReply final : public CommandReply {
 public:
  explicit OnceReply(std::unique_ptr<CommandReply> inner) : inner_(std::move(inner)) {}
  // exchange sets the flag and returns its old value, so among ok and fail calls only the first
  // one, the one that saw false, reaches inner_.
  void ok(nlohmann::ordered_json value) override {
    if (!answered_.exchange(true)) inner_->ok(std::move(value));
  }
  void fail(std::string text) override {
    if (!answered_.exchange(true)) inner_->fail(std::move(text));
  }

 private:
  std::unique_ptr<CommandReply> inner_;
  // Atomic so that the first-answer check holds even when answers come from different threads.
  std::atomic<bool> answered_{false};
};

// Runs `work` on a blocking worker; it answers the request itself. A failure escaping the work
// is answered with its description, so the request never stays unanswered.
template <class Work>
void on_blocking_worker(CommandRequest&& req, Work work) {
  // The request moves into a shared_ptr so that the lambda given to spawn_blocking can be copied
  // and can outlive this call. The reply is wrapped after the move, so the work and both catch
  // handlers answer through OnceReply. A work that answered before throwing therefore does not
  // answer twice.
  auto shared = std::make_shared<CommandRequest>(std::move(req));
  shared->reply = std::make_unique<OnceReply>(std::move(shared->reply));
  AppHandle* app = shared->app;
  app->spawn_blocking([shared, work]() mutable {
    try {
      work(*shared);
    } catch (const std::exception& e) {
      reply_fail(*shared, e.what());
    } catch (...) {
      // A throw that is not a std::exception carries no description, so a fixed text answers it.
      reply_fail(*shared, "unbekannter Fehler im Hintergrund");
    }
  });
}

// `keep` holds the shared Desktop so that the returned raw pointer stays valid while the body
// runs. The pointer is null when no Desktop is managed.
Desktop* desktop_of(CommandRequest& req, std::shared_ptr<Desktop>& keep) {
  keep = req.app->states().get<Desktop>();
  return keep.get();
}

}  // namespace

// ---- Tracking, settings and maintenance

void arm_get_tracking_status(CommandRequest&& req) {
  // The managed state is read first in every arm that needs it, so a missing state is reported
  // before any JSON argument.
  READ_ARG(state, read_state<AppState>(req, "state"));
  reply_ok(req, serialize_tracking_status((*state)->current_tracking_status()));
}

void arm_set_tracking_paused(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  READ_ARG(paused, read_bool(req, "paused"));
  AppTrackerEvents events(*req.app);
  answer(req, set_tracking_paused(**state, *paused, events));
}

void arm_set_afk_minutes(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  READ_ARG(minutes, read_u32(req, "minutes"));
  answer(req, set_afk_minutes(**state, *minutes));
}

void arm_get_settings_info(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  reply_ok(req, settings_info(**state));
}

void arm_set_close_to_tray(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  READ_ARG(enabled, read_bool(req, "enabled"));
  answer(req, set_close_to_tray(**state, *enabled));
}

void arm_set_online_metadata(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  READ_ARG(enabled, read_bool(req, "enabled"));
  answer(req, set_online_metadata(**state, *enabled));
}

// Needs no managed state; the autostart entry is read directly.
void arm_get_autostart(CommandRequest&& req) { reply_ok(req, serialize_autostart_state(read_autostart_entry())); }

void arm_set_autostart(CommandRequest&& req) {
  READ_ARG(enabled, read_bool(req, "enabled"));
  // Unlike the answer overloads, this arm replies with the autostart state that set_autostart
  // returns instead of null.
  auto result = set_autostart(*enabled);
  if (!result) return reply_error(req, std::move(result).error());
  reply_ok(req, serialize_autostart_state(*result));
}

void arm_open_data_folder(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  std::shared_ptr<Desktop> desktop;
  answer(req, open_data_folder(**state, desktop_of(req, desktop)));
}

void arm_reset_tracking_data(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  answer(req, reset_tracking_data(**state));
}

void arm_log_frontend_error(CommandRequest&& req) {
  READ_ARG(message, read_text(req, "message"));
  log_error(frontend_error_line(*message));
  reply_null(req);
}

// ---- Library, titles and sessions

void arm_get_games(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  AppState& s = **state;
  AppResult<std::vector<GameEntry>> games;
  {
    // The lock is scoped to the listing alone; serializing and replying happen after it is
    // released.
    std::lock_guard lock(s.db_mutex);
    games = list_games(s.db, s.platform.clock->now_unix());
  }
  if (!games) return reply_error(req, std::move(games).error());
  reply_ok(req, serialize_game_list(*games));
}

void arm_get_title_detail(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  READ_ARG(title_id, read_i64(req, "titleId"));
  AppState& s = **state;
  // The lock is released explicitly before answering, so the database is not held while the reply
  // is sent.
  std::unique_lock lock(s.db_mutex);
  auto reply = title_detail_reply(s.db, *title_id, s.platform.clock->now_unix());
  lock.unlock();
  answer(req, std::move(reply));
}

void arm_set_play_status(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  READ_ARG(title_id, read_i64(req, "titleId"));
  // A null or missing status reaches the body as an empty optional.
  READ_ARG(status, read_opt_text(req, "status"));
  answer(req, set_play_status(**state, *title_id, *status));
}

void arm_set_game_ignored(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  READ_ARG(app_id, read_u32(req, "appId"));
  READ_ARG(ignored, read_bool(req, "ignored"));
  READ_ARG(platform, read_opt_text(req, "platform"));
  // platform is optional here, while appId and ignored are required.
  answer(req, state_bodies::set_game_ignored(**state, *app_id, *ignored, *platform));
}

void arm_merge_titles(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  READ_ARG(source, read_i64(req, "source"));
  READ_ARG(target, read_i64(req, "target"));
  answer(req, state_bodies::merge_titles(**state, *source, *target));
}

void arm_split_title_entry(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  READ_ARG(platform, read_text(req, "platform"));
  READ_ARG(local_id, read_i64(req, "localId"));
  answer(req, state_bodies::split_title_entry(**state, *platform, *local_id));
}

namespace {
// `before` is an object {"startedAt", "id"} or the array [startedAt, id].
ArgResult<std::optional<TimelineCursor>> read_cursor(const CommandRequest& req) {
  // Absent or null `before` yields no cursor, as with the other optional readers.
  auto member = args_detail::find_member(req, "before", false);
  if (!member) return std::unexpected(member.error());
  if (!*member) return std::optional<TimelineCursor>();
  auto cursor = parse_timeline_cursor(**member);
  // The parser's error text becomes the reason in the usual argument error for key "before".
  if (!cursor) return std::unexpected(args_detail::invalid_args(req, "before", cursor.error()));
  return std::optional<TimelineCursor>(*cursor);
}
}  // namespace

void arm_get_timeline(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  READ_ARG(platform, read_opt_text(req, "platform"));
  READ_ARG(range, read_opt_text(req, "range"));
  READ_ARG(before, read_cursor(req));
  // Every filter, the cursor and the limit are optional, so an empty argument object passes with
  // all of them empty.
  READ_ARG(limit, read_opt_i64(req, "limit"));
  answer(req, state_bodies::get_timeline(**state, *platform, *range, *before, *limit));
}

void arm_update_session(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  READ_ARG(id, read_i64(req, "id"));
  READ_ARG(started_at, read_i64(req, "startedAt"));
  READ_ARG(ended_at, read_i64(req, "endedAt"));
  answer(req, state_bodies::update_session(**state, *id, *started_at, *ended_at));
}

void arm_delete_session(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  READ_ARG(id, read_i64(req, "id"));
  answer(req, state_bodies::delete_session(**state, *id));
}

void arm_add_manual_session(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  READ_ARG(title_id, read_i64(req, "titleId"));
  READ_ARG(platform, read_text(req, "platform"));
  READ_ARG(started_at, read_i64(req, "startedAt"));
  READ_ARG(ended_at, read_i64(req, "endedAt"));
  answer(req, state_bodies::add_manual_session(**state, *title_id, *platform, *started_at, *ended_at));
}

void arm_rescan_games(CommandRequest&& req) {
  // The arguments are read inside the task given to run_as_task. The scan itself is then moved on
  // to a blocking worker.
  run_as_task(std::move(req), [](CommandRequest&& req) {
    READ_ARG(state, read_state<AppState>(req, "state"));
    auto sources = library_sources(*req.app);
    // The lambda captures the AppState shared pointer and the sources by value, so both outlive
    // this task. It emits library-changed and then replies with the scan report.
    on_blocking_worker(std::move(req), [state = *state, sources](CommandRequest& req) {
      const RescanReport report = scan_libraries(*state, *sources);
      req.app->emit(kLibraryChangedEvent, nullptr);
      reply_ok(req, serialize_rescan_report(report));
    });
  });
}

void arm_refresh_game_data(CommandRequest&& req) {
  run_as_task(std::move(req), [](CommandRequest&& req) {
    READ_ARG(state, read_state<AppState>(req, "state"));
    auto sources = library_sources(*req.app);
    on_blocking_worker(std::move(req), [state = *state, sources](CommandRequest& req) {
      // On failure nothing is emitted. On success the library and session events are both emitted
      // before *changed is sent.
      auto changed = refresh_game_data(*state, *sources);
      if (!changed) return reply_error(req, std::move(changed).error());
      req.app->emit(kLibraryChangedEvent, nullptr);
      req.app->emit(kSessionsChangedEvent, nullptr);
      reply_ok(req, *changed);
    });
  });
}

void arm_epic_rescan(CommandRequest&& req) {
  run_as_task(std::move(req), [](CommandRequest&& req) {
    READ_ARG(state, read_state<AppState>(req, "state"));
    auto sources = library_sources(*req.app);
    on_blocking_worker(std::move(req), [state = *state, sources](CommandRequest& req) {
      auto info = epic_rescan(*state, *sources);
      req.app->emit(kLibraryChangedEvent, nullptr);
      reply_ok(req, std::move(info));
    });
  });
}

void arm_get_platforms(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  reply_ok(req, platforms_overview(**state));
}

// ---- Reports

void arm_get_activity_pattern(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  READ_ARG(days, read_i64(req, "days"));
  AppState& s = **state;
  // The same pattern: the lock covers only building the reply from the database and the clock.
  std::unique_lock lock(s.db_mutex);
  auto reply = activity_pattern_reply(s.db, *s.platform.clock, *days);
  lock.unlock();
  answer(req, std::move(reply));
}

void arm_get_day_sessions(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  READ_ARG(date, read_text(req, "date"));
  AppState& s = **state;
  std::unique_lock lock(s.db_mutex);
  // The date text is passed through unchecked here; any parsing happens in day_sessions_reply.
  auto reply = day_sessions_reply(s.db, *s.platform.clock, *date);
  lock.unlock();
  answer(req, std::move(reply));
}

void arm_get_dashboard(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  AppState& s = **state;
  std::unique_lock lock(s.db_mutex);
  auto reply = dashboard_reply(s.db, *s.platform.clock);
  lock.unlock();
  answer(req, std::move(reply));
}

// ---- Tracked applications

void arm_get_apps_overview(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  // Answers on the calling path without moving to a worker.
  answer(req, state_bodies::get_apps_overview(**state));
}

void arm_get_app_candidates(CommandRequest&& req) {
  // Candidate collection lists processes and windows, so it runs on a blocking worker like the
  // scans.
  run_as_task(std::move(req), [](CommandRequest&& req) {
    READ_ARG(state, read_state<AppState>(req, "state"));
    on_blocking_worker(std::move(req), [state = *state](CommandRequest& req) {
      answer(req, state_bodies::get_app_candidates(*state));
    });
  });
}

void arm_set_app_tracking(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  READ_ARG(enabled, read_bool(req, "enabled"));
  answer(req, state_bodies::set_app_tracking(**state, *enabled));
}

void arm_add_tracked_app(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  READ_ARG(exe_name, read_text(req, "exeName"));
  READ_ARG(name, read_text(req, "name"));
  READ_ARG(mode, read_text(req, "mode"));
  // All three texts are required and are passed to the body unchanged.
  answer(req, state_bodies::add_tracked_app(**state, *exe_name, *name, *mode));
}

void arm_update_tracked_app(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  READ_ARG(id, read_i64(req, "id"));
  READ_ARG(name, read_text(req, "name"));
  READ_ARG(mode, read_text(req, "mode"));
  READ_ARG(enabled, read_bool(req, "enabled"));
  // Every field is required, so the page sends the whole record even when changing only one of its
  // fields.
  answer(req, state_bodies::update_tracked_app(**state, *id, *name, *mode, *enabled));
}

void arm_delete_tracked_app(CommandRequest&& req) {
  READ_ARG(state, read_state<AppState>(req, "state"));
  READ_ARG(id, read_i64(req, "id"));
  answer(req, state_bodies::delete_tracked_app(**state, *id));
}

// ---- Links

void arm_get_app_links(CommandRequest&& req) { reply_ok(req, app_links_reply()); }

void arm_open_website(CommandRequest&& req) {
  std::shared_ptr<Desktop> desktop;
  // Needs no AppState, only the Desktop, which may be null.
  answer(req, open_website(desktop_of(req, desktop)));
}
