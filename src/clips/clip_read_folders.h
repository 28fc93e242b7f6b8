#pragma once
// The folders the pages read clip videos and thumbnails from, gathered before any page runs: the
// web processes' sandbox must know them before its first process starts and takes none later.
#include <filesystem>
#include <vector>

#include "clips/clips_state.h"

// The thumbnail folder, the clips folder (the stored choice, else the default), the default folder
// when another one is chosen, and the folders of the clips in the library, read from `db_file`
// without changing it. The thumbnail and default folders are created when missing, and a chosen
// clips folder too while clips are switched on, so that clips saved during this run can be read; a
// database that is missing or unreadable gives just the first two, with clips off.
std::vector<std::filesystem::path> clip_read_folders(const ClipsPlatform& platform,
                                                     const std::filesystem::path& db_file);
