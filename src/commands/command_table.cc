#include "commands/command_arms.h"
#include "commands/dispatcher.h"
#include "commands/startup_commands.h"

namespace {

// Grouped as the pages use them; a new command adds its line here.
constexpr CommandEntry kCommands[] = {
    // start-up handshake
    {"window_ready", arm_window_ready},
    {"get_startup_status", arm_get_startup_status},
    {"startup_begin", arm_startup_begin},
    {"startup_ui_ready", arm_startup_ui_ready},
    {"startup_retry", arm_startup_retry},
    // tracking, settings and maintenance
    {"get_tracking_status", arm_get_tracking_status},
    {"set_tracking_paused", arm_set_tracking_paused},
    {"set_afk_minutes", arm_set_afk_minutes},
    {"get_settings_info", arm_get_settings_info},
    {"set_close_to_tray", arm_set_close_to_tray},
    {"set_online_metadata", arm_set_online_metadata},
    {"get_autostart", arm_get_autostart},
    {"set_autostart", arm_set_autostart},
    {"open_data_folder", arm_open_data_folder},
    {"reset_tracking_data", arm_reset_tracking_data},
    {"log_frontend_error", arm_log_frontend_error},
    // library, titles and sessions
    {"get_games", arm_get_games},
    {"get_title_detail", arm_get_title_detail},
    {"set_play_status", arm_set_play_status},
    {"set_game_ignored", arm_set_game_ignored},
    {"merge_titles", arm_merge_titles},
    {"split_title_entry", arm_split_title_entry},
    {"get_timeline", arm_get_timeline},
    {"update_session", arm_update_session},
    {"delete_session", arm_delete_session},
    {"add_manual_session", arm_add_manual_session},
    {"rescan_games", arm_rescan_games},
    {"refresh_game_data", arm_refresh_game_data},
    {"epic_rescan", arm_epic_rescan},
    {"get_platforms", arm_get_platforms},
    // reports
    {"get_dashboard", arm_get_dashboard},
    {"get_activity_pattern", arm_get_activity_pattern},
    {"get_day_sessions", arm_get_day_sessions},
    // tracked applications
    {"get_apps_overview", arm_get_apps_overview},
    {"get_app_candidates", arm_get_app_candidates},
    {"set_app_tracking", arm_set_app_tracking},
    {"add_tracked_app", arm_add_tracked_app},
    {"update_tracked_app", arm_update_tracked_app},
    {"delete_tracked_app", arm_delete_tracked_app},
    // links
    {"get_app_links", arm_get_app_links},
    {"open_website", arm_open_website},
};

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }
