/*
 * Maps Windows drive paths onto the Linux filesystem of a Wine prefix and reads string values out
 * of Wine's text registry files. Z: goes to "/". Other drives resolve through the dosdevices
 * symlinks, with drive_c as the fallback for C: only. The registry reader scans line by line and
 * uses unquote_reg for both value names and values.
 */
#include "platform/wine_paths.h"

#include <unistd.h>

#include <cctype>
#include <vector>

namespace {
// ASCII case-insensitive equality; the cast to unsigned char keeps tolower defined for bytes above
// 0x7F.
bool ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// readlink does not terminate the buffer, so only n bytes are used; a result filling all 4096
// bytes may be truncated and is rejected.
std::optional<std::filesystem::path> read_link(const std::filesystem::path& link) {
  std::vector<char> buf(4096);
  ssize_t n = readlink(link.c_str(), buf.data(), buf.size());
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return std::nullopt;
  std::filesystem::path target(std::string(buf.data(), static_cast<size_t>(n)));
  // A relative target resolves against the link's folder, e.g. prefix/dosdevices/c: -> ../drive_c
  // gives prefix/drive_c after normalising.
  if (target.is_relative()) target = link.parent_path() / target;
  return target.lexically_normal();
}

// Undoes the escapes of a quoted registry string starting after the opening quote.
std::optional<std::string> unquote_reg(std::string_view s, size_t* end = nullptr) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      // end receives the index of the closing quote within s, which the caller uses to find what
      // follows the name.
      if (end) *end = i;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash as the last character has nothing to escape, so the string is malformed.
    if (++i >= s.size()) return std::nullopt;
    switch (s[i]) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '0':
        out += '\0';
        break;
      // Takes up to four hex digits and writes the code unit as UTF-8 of one to three bytes, e.g.
      // \x00e9 gives 0xE9, encoded as C3 A9.
      case 'x': {
        unsigned v = 0;
        size_t k = 0;
        while (k < 4 && i + 1 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1]))) {
          char h = s[++i];
          v = v * 16 + static_cast<unsigned>(
                           std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
          ++k;
        }
        if (v < 0x80) {
          out += static_cast<char>(v);
        } else if (v < 0x800) {
          out += static_cast<char>(0xC0 | (v >> 6));
          out += static_cast<char>(0x80 | (v & 0x3F));
        } else {
          out += static_cast<char>(0xE0 | (v >> 12));
          out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (v & 0x3F));
        }
        break;
      }
      default:
        out += s[i];
    }
  }
  // Reaching the end without a closing quote means the string is unterminated.
  return std::nullopt;
}
}  // namespace

// "C:" and "c:/x" match; "C:x" and "1:" do not.
bool is_windows_drive_path(std::string_view t) {
  return t.size() >= 2 && std::isalpha(static_cast<unsigned char>(t[0])) && t[1] == ':' &&
         (t.size() == 2 || t[2] == '\\' || t[2] == '/');
}

std::optional<std::filesystem::path> map_windows_path(const std::optional<std::filesystem::path>& prefix,
                                                      std::string_view text) {
  if (!is_windows_drive_path(text)) return std::nullopt;
  char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  std::filesystem::path base;
  // Z: needs no prefix; every other letter does.
  if (letter == 'z') {
    base = "/";
  } else {
    if (!prefix) return std::nullopt;
    auto target = read_link(*prefix / "dosdevices" / (std::string(1, letter) + ":"));
    if (!target) {
      // Without a dosdevices link only C: has a fallback, the prefix's drive_c folder.
      if (letter != 'c') return std::nullopt;
      target = *prefix / "drive_c";
    }
    base = *target;
  }
  std::string_view rest = text.substr(2);
  size_t i = 0;
  // Splits the rest on either separator and skips empty parts, e.g. "C:\Games\\x.exe" appends
  // Games then x.exe; case is kept as written.
  while (i < rest.size()) {
    while (i < rest.size() && (rest[i] == '\\' || rest[i] == '/')) ++i;
    size_t j = i;
    while (j < rest.size() && rest[j] != '\\' && rest[j] != '/') ++j;
    if (j > i) base /= std::string(rest.substr(i, j - i));
    i = j;
  }
  return base;
}

std::optional<std::string> read_wine_reg_string(std::string_view reg, std::string_view key,
                                                std::string_view value_name) {
  // in_key is true only while the lines belong to the section whose name equals key.
  bool in_key = false;
  size_t pos = 0;
  while (pos < reg.size()) {
    size_t eol = reg.find('\n', pos);
    std::string_view line = reg.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    pos = eol == std::string_view::npos ? reg.size() : eol + 1;
    // Drops the CR of CRLF line endings so the checks below see the bare line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line[0] == '[') {
      size_t close = line.find(']');
      // A header without a closing bracket ends the current section without starting a matching
      // one.
      if (close == std::string_view::npos) {
        in_key = false;
        continue;
      }
      // Section names write each backslash doubled.
      std::string name;
      std::string_view raw = line.substr(1, close - 1);
      for (size_t i = 0; i < raw.size(); ++i) {
        // A doubled backslash collapses to one, so [Software\\Wine] matches the key
        // "Software\Wine".
        if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '\\') ++i;
        name += raw[i];
      }
      in_key = ieq(name, key);
      continue;
    }
    // Only quoted value names inside the matching section are considered.
    if (!in_key || line.empty() || line[0] != '"') continue;
    size_t name_end = 0;
    auto name = unquote_reg(line.substr(1), &name_end);
    if (!name || !ieq(*name, value_name)) continue;
    // name_end indexes line.substr(1), so the closing quote sits at 1 + name_end; e.g. "Path"="x"
    // gives name_end 4 and the value text starts with ="x".
    std::string_view value = line.substr(1 + name_end + 1);  // after the closing quote
    if (value.empty() || value[0] != '=') continue;
    value.remove_prefix(1);
    // A str(2): type tag before the quoted string is skipped.
    if (value.starts_with("str(2):")) value.remove_prefix(7);
    // The name matched but the value is not a quoted string (such as a dword), so the search ends
    // without a result.
    if (value.empty() || value[0] != '"') return std::nullopt;
    return unquote_reg(value.substr(1));
  }
  return std::nullopt;
}
