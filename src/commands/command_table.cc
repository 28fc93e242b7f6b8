/*
 * Maps each command name the page sends to where its arm runs and to the arm itself, and hands the
 * whole list out as one span. Window entries run on the window's thread. Pool entries go to the
 * worker pool. PoolInOrder entries also go to the pool, but in arrival order, which the table
 * gives to commands that change stored state. A name must match the page's string exactly, and a
 * command without a row here cannot be reached even if its arm exists.
 */
#include "commands/command_arms.h"
#include "commands/dispatcher.h"

namespace {

// Short aliases keep each row on one line. Window also carries two arms that change state,
// startup_begin and set_crosshair_config, because they belong to the window's side.
constexpr RunsOn kWindow = RunsOn::Window;
// Plain pool rows include the long work: rescans, exports, syncs, update checks and dialogs.
// Keeping them off the window's thread follows the table's rule that the database, files,
// processes and the network go to the pool.
constexpr RunsOn kPool = RunsOn::Pool;
// PoolInOrder covers most setters and deletions, for example set_afk_minutes, merge_titles and
// delete_clip. Some changes still use the plain pool, such as the crosshair switches, psn_connect
// and install_update, so no order holds among those.
constexpr RunsOn kInOrder = RunsOn::PoolInOrder;

// Grouped as the pages use them; a new command adds its line here. Window only for what must
// touch the windows or only reads published state; the database, files, processes and the
// network go to the pool, changes in arrival order.
constexpr CommandEntry kCommands[] = {
    // start-up handshake
    {"window_ready", kWindow, arm_window_ready},
    {"get_startup_status", kWindow, arm_get_startup_status},
    {"startup_begin", kWindow, arm_startup_begin},
    {"startup_ui_ready", kWindow, arm_startup_ui_ready},
    {"startup_retry", kWindow, arm_startup_retry},
    // tracking, settings and maintenance
    {"get_tracking_status", kWindow, arm_get_tracking_status},
    {"set_tracking_paused", kInOrder, arm_set_tracking_paused},
    {"set_afk_minutes", kInOrder, arm_set_afk_minutes},
    {"get_settings_info", kPool, arm_get_settings_info},
    {"set_close_to_tray", kInOrder, arm_set_close_to_tray},
    {"set_online_metadata", kInOrder, arm_set_online_metadata},
    {"get_autostart", kPool, arm_get_autostart},
    {"set_autostart", kInOrder, arm_set_autostart},
    {"open_data_folder", kPool, arm_open_data_folder},
    {"reset_tracking_data", kInOrder, arm_reset_tracking_data},
    {"log_frontend_error", kInOrder, arm_log_frontend_error},
    // library, titles and sessions
    {"get_games", kPool, arm_get_games},
    {"get_title_detail", kPool, arm_get_title_detail},
    {"get_title_sessions", kPool, arm_get_title_sessions},
    {"set_play_status", kInOrder, arm_set_play_status},
    {"set_game_ignored", kInOrder, arm_set_game_ignored},
    {"merge_titles", kInOrder, arm_merge_titles},
    {"split_title_entry", kInOrder, arm_split_title_entry},
    {"get_timeline", kPool, arm_get_timeline},
    {"update_session", kInOrder, arm_update_session},
    {"delete_session", kInOrder, arm_delete_session},
    {"add_manual_session", kInOrder, arm_add_manual_session},
    {"rescan_games", kPool, arm_rescan_games},
    {"refresh_game_data", kPool, arm_refresh_game_data},
    {"epic_rescan", kPool, arm_epic_rescan},
    {"get_platforms", kPool, arm_get_platforms},
    // reports
    {"get_dashboard", kPool, arm_get_dashboard},
    {"get_analytics", kPool, arm_get_analytics},
    {"get_activity_pattern", kPool, arm_get_activity_pattern},
    {"get_day_sessions", kPool, arm_get_day_sessions},
    {"get_wrapped", kPool, arm_get_wrapped},
    // exports: the dialogs wait for the user on a worker
    {"export_tracking_data", kPool, arm_export_tracking_data},
    {"export_images", kPool, arm_export_images},
    // tracked applications
    {"get_apps_overview", kPool, arm_get_apps_overview},
    {"get_app_candidates", kPool, arm_get_app_candidates},
    {"set_app_tracking", kInOrder, arm_set_app_tracking},
    {"add_tracked_app", kInOrder, arm_add_tracked_app},
    {"update_tracked_app", kInOrder, arm_update_tracked_app},
    {"delete_tracked_app", kInOrder, arm_delete_tracked_app},
    // Discord presence
    {"get_discord_status", kPool, arm_get_discord_status},
    {"set_discord_rpc", kInOrder, arm_set_discord_rpc},
    {"get_discord_presence_config", kPool, arm_get_discord_presence_config},
    {"set_discord_presence_config", kInOrder, arm_set_discord_presence_config},
    {"open_community", kPool, arm_open_community},
    // self-update
    {"get_update_status", kPool, arm_get_update_status},
    {"set_update_auto_check", kInOrder, arm_set_update_auto_check},
    {"check_for_update", kPool, arm_check_for_update},
    {"install_update", kPool, arm_install_update},
    // PlayStation
    {"psn_connect", kPool, arm_psn_connect},
    {"psn_disconnect", kInOrder, arm_psn_disconnect},
    {"psn_sync", kPool, arm_psn_sync},
    {"open_psn_page", kPool, arm_open_psn_page},
    // crosshair overlay
    {"get_crosshair_state", kWindow, arm_get_crosshair_state},
    {"set_crosshair_config", kWindow, arm_set_crosshair_config},
    {"set_crosshair_enabled", kPool, arm_set_crosshair_enabled},
    {"set_crosshair_visible", kPool, arm_set_crosshair_visible},
    {"set_crosshair_monitor", kPool, arm_set_crosshair_monitor},
    {"crosshair_popup", kPool, arm_crosshair_popup},
    {"open_crosshair_studio", kPool, arm_open_crosshair_studio},
    {"set_crosshair_hotkey", kPool, arm_set_crosshair_hotkey},
    {"crosshair_capture_hotkey", kPool, arm_crosshair_capture_hotkey},
    // clips (get_clips_state on the pool: the recorder holds the clip lock while ffmpeg stops)
    {"get_clips_state", kPool, arm_get_clips_state},
    {"set_clips_settings", kInOrder, arm_set_clips_settings},
    {"set_clips_hotkey", kInOrder, arm_set_clips_hotkey},
    {"clips_capture_hotkey", kInOrder, arm_clips_capture_hotkey},
    {"choose_clips_folder", kPool, arm_choose_clips_folder},
    {"open_clips_folder", kPool, arm_open_clips_folder},
    {"save_clip", kPool, arm_save_clip},
    {"list_clips", kPool, arm_list_clips},
    {"delete_clip", kInOrder, arm_delete_clip},
    {"reveal_clip", kPool, arm_reveal_clip},
    {"get_clip_toast", kWindow, arm_get_clip_toast},
    // links
    {"get_app_links", kWindow, arm_get_app_links},
    {"open_website", kPool, arm_open_website},
};

}  // namespace

// The array converts to a span over all its rows; kCommands has static storage, so the span stays
// valid for the whole run.
std::span<const CommandEntry> command_table() { return kCommands; }
