#pragma once
// The program's only log: "orrelin.log" in the "logs" folder of the data folder. Never fails
// towards the caller; lines before log_install (or after the target was lost) are dropped.
// Above kLogRotateBytes the file becomes "orrelin.old.log" before the next line; while that move
// fails the lines go on into the file, and each further line tries the move again.
// Control characters of a text but the line feed are written as escapes (\r, \t, \u001b …).
#include <filesystem>
#include <optional>
#include <string_view>

inline constexpr std::uintmax_t kLogRotateBytes = 1'048'576;

void log_line(std::string_view level, std::string_view text);

// Opens (append, create) the given "orrelin.log" path as the log target, replacing any previous
// one. Returns false when the file cannot be opened (logging then stays off).
bool log_install(const std::filesystem::path& log_file);
// Drops the target (for tests and the end of the process).
void log_uninstall();
// The file the log writes to; nothing while no target is installed.
std::optional<std::filesystem::path> log_target_path();

inline void log_info(std::string_view text) { log_line("INFO", text); }
inline void log_warn(std::string_view text) { log_line("WARN", text); }
inline void log_error(std::string_view text) { log_line("ERROR", text); }
