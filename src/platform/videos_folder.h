#pragma once
// The user's Videos folder: XDG_VIDEOS_DIR of user-dirs.dirs as GLib reads it (once per process),
// else the XDG default "Videos" in the home folder. Never a temporary folder; not created here.
#include <filesystem>

std::filesystem::path user_videos_folder();
