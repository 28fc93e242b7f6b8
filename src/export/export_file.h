#pragma once
// Writing an export file: the whole content into a temporary file beside the target, then one
// rename over it, so a failure never leaves half a file in place of the user's old one.
#include <filesystem>
#include <string_view>

#include "base/app_error.h"

// Creates or replaces `path`; fails with "{path} konnte nicht gespeichert werden: {error}" and
// leaves no temporary file behind.
AppResult<void> write_export_file(const std::filesystem::path& path, std::string_view bytes);
