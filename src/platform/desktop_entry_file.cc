/*
 * Builds and reads Desktop Entry text through GLib's GKeyFile, touching only the "Desktop Entry"
 * group. Writing hands every value to GLib as a string so GLib applies the escapes. Reading loads
 * at most kMiB bytes and keeps only the keys whose string value decodes without error. The two
 * Exec helpers quote one argument, or take the program back out of an Exec value, by hand.
 */
#include "platform/desktop_entry_file.h"

#include <glib.h>

#include <memory>

#include "base/text_file.h"

namespace {

constexpr const char* kGroup = "Desktop Entry";
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

struct KeyFileFree {
  void operator()(GKeyFile* f) const { g_key_file_free(f); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

std::string trim(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

}  // namespace

std::string desktop_exec_argument(std::string_view argument, bool always_quote) {
  std::string arg;
  // An argument is quoted when it holds a reserved character, or when it is empty so that it still
  // counts as an argument. For example, "my game" becomes "\"my game\"", while "a%b" stays
  // unquoted as "a%%b".
  const bool quote = always_quote || argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  for (char c : argument) {
    if (c == '%') {
      arg += "%%";
    } else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      arg += '\\';
      arg += c;
    } else {
      arg += c;
    }
  }
  return quote ? "\"" + arg + "\"" : arg;
}

std::string program_of_exec(const std::string& exec_value) {
  std::string text = trim(exec_value);
  // In a quoted program, a backslash takes the next character as it is, "%%" becomes "%", and the
  // closing quote ends the program.
  if (!text.empty() && text[0] == '"') {
    std::string path;
    for (size_t i = 1; i < text.size(); ++i) {
      char c = text[i];
      if (c == '\\' && i + 1 < text.size()) {
        path += text[++i];
      } else if (c == '"') {
        break;
      } else if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
        path += '%';
        ++i;
      } else {
        path += c;
      }
    }
    return path;
  }
  // Unquoted, the program runs up to the first blank. For example, "/opt/a%%b --x" gives
  // "/opt/a%b", and an all-blank value gives "".
  auto blank = text.find(' ');
  std::string path = blank == std::string::npos ? text : text.substr(0, blank);
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    out += path[i];
    if (path[i] == '%' && i + 1 < path.size() && path[i + 1] == '%') ++i;
  }
  return out;
}

std::string desktop_entry_text(const DesktopEntryKeys& keys) {
  KeyFile file(g_key_file_new());
  for (const auto& [key, value] : keys) g_key_file_set_string(file.get(), kGroup, key.c_str(), value.c_str());
  gsize length = 0;
  // The error is not asked for, so the text comes only from GLib's returned buffer and length.
  gchar* data = g_key_file_to_data(file.get(), &length, nullptr);
  std::string text(data, length);
  g_free(data);
  return text;
}

std::optional<std::map<std::string, std::string>> read_desktop_entry(const std::filesystem::path& file) {
  auto bytes = read_binary_file(file, kMiB);
  if (!bytes) return std::nullopt;
  KeyFile keys(g_key_file_new());
  // Input GLib cannot parse as a key file yields nullopt rather than an empty map.
  if (!g_key_file_load_from_data(keys.get(), bytes->data(), bytes->size(), G_KEY_FILE_NONE, nullptr))
    return std::nullopt;
  std::map<std::string, std::string> values;
  gchar** names = g_key_file_get_keys(keys.get(), kGroup, nullptr, nullptr);
  // The group may be missing, so `names` is checked before it is walked.
  for (gchar** name = names; name && *name; ++name) {
    GError* error = nullptr;
    gchar* value = g_key_file_get_string(keys.get(), kGroup, *name, &error);
    // With a bad escape GLib still returns what it made of the value; the session would not use it.
    if (value && !error) values.emplace(*name, value);
    g_free(value);
    if (error) g_error_free(error);
  }
  g_strfreev(names);
  return values;
}
