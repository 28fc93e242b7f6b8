#pragma once
// Whole-file reads for the launcher readers.
#include <filesystem>
#include <string>

#include "base/app_error.h"

// Reads the whole file; fails with the system's error text, or when the bytes are not UTF-8.
AppResult<std::string> read_text_file(const std::filesystem::path& path);
// Reads the whole file as bytes; fails with the system's error text.
AppResult<std::string> read_binary_file(const std::filesystem::path& path);
