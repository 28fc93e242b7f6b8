#pragma once
// Mount tables from /proc/<pid>/mountinfo, and paths seen by a process in another mount namespace
// (a Flatpak or container sandbox) carried over to this process's view of the same files.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct MountEntry {
  std::string device;       // "major:minor"
  std::string root;         // the folder of the device's file system shown at mount_point
  std::string mount_point;  // where it is shown
  bool operator==(const MountEntry&) const = default;
};

// In file order; lines that do not parse are skipped. Octal escapes (\040 ...) are decoded.
std::vector<MountEntry> parse_mountinfo(std::string_view text);

// Where the absolute path `seen`, as the process with mount table `theirs` sees it, may lie in
// the view of mount table `ours`: one candidate per mount of ours that shows the part of the file
// system holding it, best first. The caller checks a candidate names the same file.
std::vector<std::string> paths_in_our_view(const std::vector<MountEntry>& theirs, const std::vector<MountEntry>& ours,
                                           std::string_view seen);
