/*
 * Gathers executable names under game install folders and builds the index from names and
 * install-path prefixes to app ids. collect_game_executables walks down to kWalkMaxDepth without
 * following links below the top folder and skips redistributable folders. It takes every .exe and
 * every native ELF program, stored as its name plus ".exe", then removes the helper names in
 * kAuxiliaryExes. The path helpers produce the lowercase, slash-trimmed, resolved keys that the
 * index and the scans compare.
 */
#include "library/exe_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "base/text_util.h"

namespace {

// Removed after the walk from lowercased names, so a file named "Setup.EXE" is dropped too.
constexpr std::array<std::string_view, 20> kAuxiliaryExes = {"unitycrashhandler64.exe",
                                                             "unitycrashhandler32.exe",
                                                             "crashreportclient.exe",
                                                             "crashpad_handler.exe",
                                                             "uninstall.exe",
                                                             "unins000.exe",
                                                             "setup.exe",
                                                             "vc_redist.x64.exe",
                                                             "vc_redist.x86.exe",
                                                             "dxsetup.exe",
                                                             "dotnetfx.exe",
                                                             "launcher.exe",
                                                             "updater.exe",
                                                             "crashreporter.exe",
                                                             "easyanticheat_setup.exe",
                                                             "easyanticheat_eos_setup.exe",
                                                             "cefprocess.exe",
                                                             "steamerrorreporter.exe",
                                                             "steamerrorreporter64.exe",
                                                             "start_protected_game.exe"};

// Compared lowercased; a matching folder is skipped with all its contents at any depth.
constexpr std::array<std::string_view, 11> kSkippedFolders = {
    "_commonredist", "commonredist", "redist",     "redistributables", "directx", "vcredist",
    "dotnet",        "physx",        "installers", "__installer",      "support"};

// Native candidates are checked only when the name looks like a program: no extension, or one
// of the extensions Linux game builds use. This keeps libraries on file systems that mark every
// file executable (NTFS, exFAT) from costing an open per file.
bool native_name_candidate(std::string_view lower) {
  // "game" and ".hidden" count as candidates, as does "game.x86_64", while "lib.so" does not.
  size_t dot = lower.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return true;
  std::string_view ext = lower.substr(dot);
  return ext == ".x86_64" || ext == ".x86" || ext == ".bin" || ext == ".amd64";
}

bool is_native_executable(int dir_fd, const char* name) {
  struct stat st;
  // Links and non-regular files are rejected before any open, and at least one execute bit is
  // required.
  if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) return false;
  int fd = openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  unsigned char magic[4] = {};
  ssize_t n = read(fd, magic, sizeof magic);
  close(fd);
  // A file shorter than four bytes is never native.
  return n == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

void walk_fd(int dir_fd, int depth, ExeNameSet& names) {
  // walk_fd owns dir_fd, and every exit closes it, either directly or through closedir. The name
  // bound is checked only on entering a folder, so the set can pass kWalkNameBound while one
  // folder is being read.
  if (depth > kWalkMaxDepth || names.size() > kWalkNameBound) {
    close(dir_fd);
    return;
  }
  DIR* dir = fdopendir(dir_fd);
  if (!dir) {
    close(dir_fd);
    return;
  }
  while (dirent* e = readdir(dir)) {
    std::string_view raw(e->d_name);
    if (raw == "." || raw == "..") continue;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      // Some file systems report DT_UNKNOWN, so the type comes from an lstat-style call. Sockets
      // and FIFOs stay unknown and are ignored.
      type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    // Links below the top folder are never followed or recorded.
    if (type == DT_LNK) continue;
    std::string lower = utf8_lower(raw);
    if (type == DT_DIR) {
      if (std::find(kSkippedFolders.begin(), kSkippedFolders.end(), lower) != kSkippedFolders.end()) continue;
      int sub = openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // Ownership of sub passes to the recursive call; a subfolder that fails to open is skipped
      // silently.
      if (sub >= 0) walk_fd(sub, depth + 1, names);
    } else if (type == DT_REG) {
      if (lower.ends_with(".exe")) {
        names.insert(std::move(lower));
      } else if (native_name_candidate(lower) && is_native_executable(dirfd(dir), e->d_name)) {
        // A native program "game" is recorded as "game.exe", the same form that exe_name_key
        // produces for lookups.
        names.insert(lower + ".exe");
      }
    }
  }
  closedir(dir);
}

}  // namespace

// The bounds are checked before opening, so no descriptor is opened once they are exceeded.
void walk_install_dir(const std::filesystem::path& folder, int depth, ExeNameSet& names) {
  if (depth > kWalkMaxDepth || names.size() > kWalkNameBound) return;
  // The install folder itself may be a link (a library on another disk); only entries below it
  // are taken without following links.
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  walk_fd(fd, depth, names);
}

ExeNameSet collect_game_executables(const std::filesystem::path& install_path) {
  ExeNameSet names;
  walk_install_dir(install_path, 0, names);
  for (std::string_view aux : kAuxiliaryExes) names.erase(std::string(aux));
  return names;
}

// "/Games/Foo//" gives "/games/foo", and "/" gives an empty key.
std::string normalize_path_key(std::string_view path) {
  std::string key = utf8_lower(path);
  while (!key.empty() && key.back() == '/') key.pop_back();
  return key;
}

// Falls back to the input text when resolving fails or gives an empty path. weakly_canonical
// resolves the existing leading part and keeps a missing tail as written.
std::string real_path_text(std::string_view path) {
  if (path.empty()) return std::string(path);
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
  if (ec || p.empty()) return std::string(path);
  return p.string();
}

// Too broad means empty, the root, a single top-level folder, or the home or any folder above it.
// With home "/home/user": "/home" and "/home/user/" are too broad, while "/home/user/Games" and
// "/home/us" are not, since the character after "/home/us" in home is not '/'.
bool is_too_broad_install_folder(std::string_view folder, std::string_view home) {
  auto without_trailing_slash = [](std::string_view p) {
    while (!p.empty() && p.back() == '/') p.remove_suffix(1);
    return p;
  };
  folder = without_trailing_slash(folder);
  if (folder.empty() || (folder.front() == '/' && folder.find('/', 1) == std::string_view::npos)) return true;
  home = without_trailing_slash(home);
  return home.starts_with(folder) && (home.size() == folder.size() || home[folder.size()] == '/');
}

GameExecutableIndex index_game_executables(const std::vector<LibraryGame>& games, ExeGameMap exe_map) {
  GameExecutableIndex index;
  index.install_prefixes.reserve(games.size());
  for (const LibraryGame& g : games)
    index.install_prefixes.try_emplace(normalize_path_key(real_path_text(g.install_path)) + "/", g.app_id);
  for (const LibraryGame& g : games) index.names[g.app_id] = g.name;
  index.exe_games = std::move(exe_map);
  return index;
}

void add_to_exe_map(ExeGameMap& map, const ExeNameSet& names, uint32_t app_id) {
  // One name can collect several app ids, in call order.
  for (const std::string& n : names) map[n].push_back(app_id);
}

std::string exe_name_key(std::string_view exe_name) {
  std::string key = utf8_lower(exe_name);
  // "Game" gives "game.exe", and "GAME.EXE" gives "game.exe".
  if (!key.ends_with(".exe")) key += ".exe";
  return key;
}
