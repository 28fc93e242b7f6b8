#pragma once
// Desktop Entry files (menu, desktop and autostart entries), read and written through GLib's
// key-file parser, so the format's string escapes live in one place. Only the "[Desktop Entry]"
// group is read or written.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One Exec argument by the format's quoting rules: `%` doubled; in double quotes, with `"`, `` ` ``,
// `$` and `\` escaped inside, when it holds a reserved character, is empty or `always_quote`.
std::string desktop_exec_argument(std::string_view argument, bool always_quote = false);
// The program of an Exec value: its first argument with the quoting undone.
std::string program_of_exec(const std::string& exec_value);

using DesktopEntryKeys = std::vector<std::pair<std::string, std::string>>;
// The file's text: the group with these keys in this order, each value escaped as a string.
std::string desktop_entry_text(const DesktopEntryKeys& keys);
// The group's values with the escapes undone (a value that is no valid string is left out);
// nothing when the file is missing, not a regular file of at most 1 MiB, or no key file.
std::optional<std::map<std::string, std::string>> read_desktop_entry(const std::filesystem::path& file);
