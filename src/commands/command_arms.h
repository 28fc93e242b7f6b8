#pragma once
// Arms of the program's commands beyond the start-up handshake: each reads its arguments in the
// declared order, runs its body (asynchronous ones as a task, blocking work on a blocking
// worker) and answers once; events go out after a successful body.
#include "commands/dispatcher.h"

// Tracking, settings and maintenance
void arm_get_tracking_status(CommandRequest&& req);
void arm_set_tracking_paused(CommandRequest&& req);
void arm_set_afk_minutes(CommandRequest&& req);
void arm_get_settings_info(CommandRequest&& req);
void arm_set_close_to_tray(CommandRequest&& req);
void arm_set_online_metadata(CommandRequest&& req);
void arm_get_autostart(CommandRequest&& req);
void arm_set_autostart(CommandRequest&& req);
void arm_open_data_folder(CommandRequest&& req);
void arm_reset_tracking_data(CommandRequest&& req);
void arm_log_frontend_error(CommandRequest&& req);

// Library, titles and sessions
void arm_get_games(CommandRequest&& req);
void arm_get_title_detail(CommandRequest&& req);
void arm_set_play_status(CommandRequest&& req);
void arm_set_game_ignored(CommandRequest&& req);
void arm_merge_titles(CommandRequest&& req);
void arm_split_title_entry(CommandRequest&& req);
void arm_get_timeline(CommandRequest&& req);
void arm_update_session(CommandRequest&& req);
void arm_delete_session(CommandRequest&& req);
void arm_add_manual_session(CommandRequest&& req);
void arm_rescan_games(CommandRequest&& req);
void arm_refresh_game_data(CommandRequest&& req);
void arm_epic_rescan(CommandRequest&& req);
void arm_get_platforms(CommandRequest&& req);

// Reports
void arm_get_dashboard(CommandRequest&& req);
void arm_get_activity_pattern(CommandRequest&& req);
void arm_get_day_sessions(CommandRequest&& req);

// Tracked applications
void arm_get_apps_overview(CommandRequest&& req);
void arm_get_app_candidates(CommandRequest&& req);
void arm_set_app_tracking(CommandRequest&& req);
void arm_add_tracked_app(CommandRequest&& req);
void arm_update_tracked_app(CommandRequest&& req);
void arm_delete_tracked_app(CommandRequest&& req);

// Links
void arm_get_app_links(CommandRequest&& req);
void arm_open_website(CommandRequest&& req);
