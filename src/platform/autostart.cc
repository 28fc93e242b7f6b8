#include "platform/autostart.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string trim(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// The general string escapes of a Desktop Entry value (\s \n \t \r \\).
std::string unescape_value(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      char n = raw[++i];
      switch (n) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default: out += '\\'; out += n;
      }
    } else {
      out += raw[i];
    }
  }
  return out;
}

std::string escape_value(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

struct EntryValues {
  std::optional<std::string> exec;
  bool hidden = false;
  bool disabled = false;
};

std::optional<EntryValues> read_entry(const fs::path& entry) {
  std::ifstream in(entry);
  if (!in) return std::nullopt;
  EntryValues values;
  bool in_main_group = false;
  for (std::string line; std::getline(in, line);) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trim(line.substr(0, eq));
    std::string value = unescape_value(trim(line.substr(eq + 1)));
    if (key == "Exec") values.exec = value;
    else if (key == "Hidden") values.hidden = value == "true";
    else if (key == "X-GNOME-Autostart-enabled") values.disabled = value == "false";
  }
  return values;
}

}  // namespace

fs::path autostart_entry_path() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  fs::path config;
  if (xdg && *xdg && fs::path(xdg).is_absolute()) {
    config = xdg;
  } else {
    const char* home = std::getenv("HOME");
    config = fs::path(home ? home : "") / ".config";
  }
  return config / "autostart" / "orrelin.desktop";
}

std::optional<fs::path> running_executable_path() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe;
}

std::string quote_exec_argument(const std::string& arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';  // field codes: a literal % is written twice
    out += c;
  }
  out += '"';
  return out;
}

std::string program_of_exec(const std::string& exec_value) {
  std::string text = trim(exec_value);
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
  auto blank = text.find(' ');
  std::string path = blank == std::string::npos ? text : text.substr(0, blank);
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    out += path[i];
    if (path[i] == '%' && i + 1 < path.size() && path[i + 1] == '%') ++i;
  }
  return out;
}

AutostartState read_autostart_entry(const fs::path& entry, const std::optional<fs::path>& executable) {
  auto values = read_entry(entry);
  if (!values || !values->exec || values->hidden || values->disabled) return {};
  const std::string program = program_of_exec(*values->exec);
  // Linux paths are case-sensitive, so the comparison is exact.
  const bool same = executable && program == executable->string();
  return {true, !same};
}

AutostartState read_autostart_entry() { return read_autostart_entry(autostart_entry_path(), running_executable_path()); }

AppResult<void> write_autostart_entry(bool enabled, const fs::path& entry, const std::optional<fs::path>& executable) {
  std::error_code ec;
  fs::create_directories(entry.parent_path(), ec);
  if (ec) return message_error(fmt::format("Einstellung für den Autostart nicht zugänglich: {}", ec.message()));

  if (!enabled) {
    if (!fs::remove(entry, ec) && ec)
      return message_error(fmt::format("Autostart konnte nicht entfernt werden: {}", ec.message()));
    return {};
  }

  if (!executable) return message_error("Programmpfad nicht ermittelbar: /proc/self/exe nicht lesbar");
  std::ostringstream content;
  content << "[Desktop Entry]\n"
          << "Type=Application\n"
          << "Name=Quellarc\n"
          << "Exec=" << escape_value(quote_exec_argument(executable->string()) + " --autostart") << "\n"
          << "Icon=app.orrelin.tracker\n"
          << "Terminal=false\n"
          << "NoDisplay=true\n"
          << "X-GNOME-Autostart-enabled=true\n";

  // Written beside the entry and renamed, so a reader never sees half a file.
  const fs::path tmp = fs::path(entry).concat(".tmp");
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << content.str();
    out.close();
    if (!out) {
      fs::remove(tmp, ec);
      return message_error(fmt::format("Autostart konnte nicht eingerichtet werden: {}",
                                       "Datei " + tmp.string() + " nicht schreibbar"));
    }
  }
  fs::rename(tmp, entry, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return message_error(fmt::format("Autostart konnte nicht eingerichtet werden: {}", ec.message()));
  }
  return {};
}

AppResult<void> write_autostart_entry(bool enabled) {
  return write_autostart_entry(enabled, autostart_entry_path(), running_executable_path());
}
