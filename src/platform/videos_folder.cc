/*
 * Returns GLib's Videos special folder when it names one, else home/Videos.
 */
#include "platform/videos_folder.h"

#include <glib.h>

std::filesystem::path user_videos_folder() {
  if (const char* named = g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS); named && *named) return named;
  return std::filesystem::path(g_get_home_dir()) / "Videos";
}
