#pragma once
// Writing an export file: the whole content into a temporary file beside the target, then one
// rename over it, so a failure never leaves half a file in place of the user's old one.
#include <filesystem>
#include <string_view>

#include "base/app_error.h"

// Creates or replaces `path`; fails with "{path} konnte nicht gespeichert werden: {error}" and
// leaves no temporary file behind.
AppResult<void> write_export_file(const std::filesystem::path& path, std::string_view bytes);

// Writes `file_name` into `folder` without replacing anything there: when the name is taken, the
// first free one of "name (2).ext", "name (3).ext", … Returns the path written; fails as above.
AppResult<std::filesystem::path> write_new_export_file(const std::filesystem::path& folder,
                                                       const std::string& file_name, std::string_view bytes);
