#include "platform/mount_table.h"

namespace {

std::string unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string_view::npos) {
        out += static_cast<char>(((digits[0] - '0') << 6) | ((digits[1] - '0') << 3) | (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// `path` below `base` (both absolute, without "." or ".." parts): the rest, starting with "/"
// or empty when equal; nullopt when it lies elsewhere.
std::optional<std::string_view> below(std::string_view path, std::string_view base) {
  if (base == "/") return path == "/" ? std::string_view() : path;
  if (!path.starts_with(base)) return std::nullopt;
  std::string_view rest = path.substr(base.size());
  if (!rest.empty() && rest.front() != '/') return std::nullopt;
  return rest;
}

std::string joined(std::string_view base, std::string_view rest) {
  if (rest.empty()) return std::string(base);
  if (base == "/") return std::string(rest);
  return std::string(base) + std::string(rest);
}

}  // namespace

std::vector<MountEntry> parse_mountinfo(std::string_view text) {
  std::vector<MountEntry> out;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // id parent major:minor root mount-point ...
    std::string_view fields[5];
    size_t n = 0;
    while (n < 5 && !line.empty()) {
      size_t space = line.find(' ');
      fields[n++] = line.substr(0, space);
      line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    }
    if (n < 5 || fields[3].empty() || fields[3].front() != '/' || fields[4].empty() || fields[4].front() != '/')
      continue;
    out.push_back({std::string(fields[2]), unescape(fields[3]), unescape(fields[4])});
  }
  return out;
}

std::vector<std::string> paths_in_our_view(const std::vector<MountEntry>& theirs, const std::vector<MountEntry>& ours,
                                           std::string_view seen) {
  // Their mount that shows `seen`: the deepest mount point, and of equal ones the last mounted.
  const MountEntry* shown = nullptr;
  std::string_view rest;
  for (const MountEntry& m : theirs) {
    auto r = below(seen, m.mount_point);
    if (r && (!shown || m.mount_point.size() >= shown->mount_point.size())) {
      shown = &m;
      rest = *r;
    }
  }
  if (!shown) return {};
  const std::string in_device = joined(shown->root, rest);

  // Our mounts of the same device that show that folder, the latest (topmost) first.
  std::vector<std::string> out;
  for (auto m = ours.rbegin(); m != ours.rend(); ++m) {
    if (m->device != shown->device) continue;
    if (auto r = below(in_device, m->root)) out.push_back(joined(m->mount_point, *r));
  }
  return out;
}
