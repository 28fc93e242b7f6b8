#include "installer/desktop_entry.h"

#include <fstream>

namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

}  // namespace

std::string desktop_string_value(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string desktop_exec_argument(std::string_view argument) {
  std::string arg;
  const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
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

std::string program_desktop_entry(const std::filesystem::path& install_dir,
                                  const std::filesystem::path& icon) {
  std::string out = "[Desktop Entry]\nType=Application\nVersion=1.4\nName=Quellarc\n";
  out += "GenericName=Spielzeit-Tracker\n";
  out += "Comment=Erfasst, wie lange du PC-Spiele spielst\n";
  out += "Exec=" + desktop_string_value(desktop_exec_argument((install_dir / "orrelin").string())) + "\n";
  out += "Path=" + desktop_string_value(install_dir.string()) + "\n";
  out += "Icon=" + desktop_string_value(icon.string()) + "\n";
  out += "Terminal=false\nCategories=Game;\nStartupNotify=true\n";
  return out;
}

std::filesystem::path user_desktop_dir(const std::filesystem::path& home,
                                       const std::filesystem::path& config_home) {
  std::ifstream in(config_home / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    constexpr std::string_view key = "XDG_DESKTOP_DIR=\"";
    if (!line.starts_with(key) || !line.ends_with('"')) continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      unescaped += value[i];
    }
    if (unescaped.starts_with("$HOME/")) return home / unescaped.substr(6);
    if (unescaped == "$HOME") return home;  // the desktop switched off: entries land in HOME
    if (unescaped.starts_with("/")) return unescaped;
  }
  return home / "Desktop";
}
