/*
 * Declares one arm per page command, all with the same shape: a CommandRequest in, a CommandResult
 * out, so the command table can list every arm beside its name and where it runs. The groups
 * follow the table's groups. The name the page sends is the table's string, not the arm's name, so
 * adding a command takes three steps: a declaration here, a definition in the group's arms file
 * and a line in the table.
 */
#pragma once
// The arms of the program's commands: each reads its arguments in the declared order (read_args),
// runs one body (database bodies through with_db / with_read_db) and returns the reply's JSON and
// the events to emit; the dispatcher runs it where the command table says and answers.
#include "commands/dispatcher.h"

// Start-up handshake
CommandResult arm_window_ready(const CommandRequest& req);
// The five start-up arms all run on the window's thread in the table, the place it keeps for what
// must touch the windows or only reads published state.
CommandResult arm_get_startup_status(const CommandRequest& req);
CommandResult arm_startup_begin(const CommandRequest& req);
CommandResult arm_startup_ui_ready(const CommandRequest& req);
CommandResult arm_startup_retry(const CommandRequest& req);

// Tracking, settings and maintenance
CommandResult arm_get_tracking_status(const CommandRequest& req);
// In this group the setters, reset_tracking_data and log_frontend_error run on the pool in arrival
// order, so two quick toggles land as the page sent them. get_tracking_status reads on the
// window's thread, and the other getters and open_data_folder run on the unordered pool.
CommandResult arm_set_tracking_paused(const CommandRequest& req);
CommandResult arm_set_afk_minutes(const CommandRequest& req);
CommandResult arm_get_settings_info(const CommandRequest& req);
CommandResult arm_set_close_to_tray(const CommandRequest& req);
CommandResult arm_set_online_metadata(const CommandRequest& req);
CommandResult arm_get_autostart(const CommandRequest& req);
CommandResult arm_set_autostart(const CommandRequest& req);
CommandResult arm_open_data_folder(const CommandRequest& req);
CommandResult arm_reset_tracking_data(const CommandRequest& req);
CommandResult arm_log_frontend_error(const CommandRequest& req);

// Library, titles and sessions
CommandResult arm_get_games(const CommandRequest& req);
// Reads, rescans and refreshes here run on the unordered pool. Status, ignore, merge, split and
// session edits run in arrival order, so an update sent after a merge never lands before it.
CommandResult arm_get_title_detail(const CommandRequest& req);
CommandResult arm_get_title_sessions(const CommandRequest& req);
CommandResult arm_set_play_status(const CommandRequest& req);
CommandResult arm_set_game_ignored(const CommandRequest& req);
CommandResult arm_merge_titles(const CommandRequest& req);
CommandResult arm_split_title_entry(const CommandRequest& req);
CommandResult arm_get_timeline(const CommandRequest& req);
CommandResult arm_update_session(const CommandRequest& req);
CommandResult arm_delete_session(const CommandRequest& req);
CommandResult arm_add_manual_session(const CommandRequest& req);
CommandResult arm_rescan_games(const CommandRequest& req);
CommandResult arm_refresh_game_data(const CommandRequest& req);
CommandResult arm_epic_rescan(const CommandRequest& req);
CommandResult arm_get_platforms(const CommandRequest& req);

// Reports
CommandResult arm_get_dashboard(const CommandRequest& req);
// All five report arms run on the unordered pool, so a slow report does not hold back the others.
CommandResult arm_get_analytics(const CommandRequest& req);
CommandResult arm_get_activity_pattern(const CommandRequest& req);
CommandResult arm_get_day_sessions(const CommandRequest& req);
CommandResult arm_get_wrapped(const CommandRequest& req);

// Exports
CommandResult arm_export_tracking_data(const CommandRequest& req);
// Both exports run on the pool because their dialogs wait for the user on a worker.
CommandResult arm_export_images(const CommandRequest& req);

// Tracked applications
CommandResult arm_get_apps_overview(const CommandRequest& req);
// The overview and the candidate list run on the unordered pool; the four changes to tracked apps
// run in arrival order.
CommandResult arm_get_app_candidates(const CommandRequest& req);
CommandResult arm_set_app_tracking(const CommandRequest& req);
CommandResult arm_add_tracked_app(const CommandRequest& req);
CommandResult arm_update_tracked_app(const CommandRequest& req);
CommandResult arm_delete_tracked_app(const CommandRequest& req);

// Discord presence
CommandResult arm_get_discord_status(const CommandRequest& req);
// Only the two setters run in arrival order; status, config reads and open_community run on the
// unordered pool.
CommandResult arm_set_discord_rpc(const CommandRequest& req);
CommandResult arm_get_discord_presence_config(const CommandRequest& req);
CommandResult arm_set_discord_presence_config(const CommandRequest& req);
CommandResult arm_open_community(const CommandRequest& req);
// Self-update
CommandResult arm_get_update_status(const CommandRequest& req);
// Only the auto-check switch is ordered; checking and installing run on the unordered pool.
CommandResult arm_set_update_auto_check(const CommandRequest& req);
CommandResult arm_check_for_update(const CommandRequest& req);
CommandResult arm_install_update(const CommandRequest& req);

// PlayStation
CommandResult arm_psn_connect(const CommandRequest& req);
// psn_disconnect alone runs in arrival order; connecting, syncing and opening the page run on the
// unordered pool.
CommandResult arm_psn_disconnect(const CommandRequest& req);
CommandResult arm_psn_sync(const CommandRequest& req);
CommandResult arm_open_psn_page(const CommandRequest& req);
// Crosshair overlay
CommandResult arm_get_crosshair_state(const CommandRequest& req);
// Only the state read and the look's setter run on the window's thread; every other crosshair arm,
// the switches and hotkeys included, runs on the unordered pool.
CommandResult arm_set_crosshair_config(const CommandRequest& req);
CommandResult arm_set_crosshair_enabled(const CommandRequest& req);
CommandResult arm_set_crosshair_visible(const CommandRequest& req);
CommandResult arm_set_crosshair_monitor(const CommandRequest& req);
CommandResult arm_crosshair_popup(const CommandRequest& req);
CommandResult arm_open_crosshair_studio(const CommandRequest& req);
CommandResult arm_set_crosshair_hotkey(const CommandRequest& req);
CommandResult arm_crosshair_capture_hotkey(const CommandRequest& req);

// Links
CommandResult arm_get_app_links(const CommandRequest& req);
// get_app_links answers on the window's thread; open_website goes to the pool.
CommandResult arm_open_website(const CommandRequest& req);

// Clips
CommandResult arm_get_clips_state(const CommandRequest& req);
// Settings, both hotkey arms and delete_clip run in arrival order. get_clip_toast runs on the
// window's thread. get_clips_state runs on the pool, because the recorder holds the clip lock
// while ffmpeg stops.
CommandResult arm_set_clips_settings(const CommandRequest& req);
CommandResult arm_set_clips_hotkey(const CommandRequest& req);
CommandResult arm_clips_capture_hotkey(const CommandRequest& req);
CommandResult arm_choose_clips_folder(const CommandRequest& req);
CommandResult arm_open_clips_folder(const CommandRequest& req);
CommandResult arm_save_clip(const CommandRequest& req);
CommandResult arm_list_clips(const CommandRequest& req);
CommandResult arm_delete_clip(const CommandRequest& req);
CommandResult arm_reveal_clip(const CommandRequest& req);
CommandResult arm_get_clip_toast(const CommandRequest& req);
