#include "library/steam_locator.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/unusual_files.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFlatpak = ".var/app/com.valvesoftware.Steam";

std::string registry(const std::string& login) {
  return R"("Registry"
{
  "HKLM" { "Software" { "Valve" { "Steam" { "SteamPID" "0" } } } }
  "HKCU" { "software" { "valve" { "Steam" {
    "language" "english" "RunningAppID" "0" "AutoLoginUser" ")" +
         login + R"("
    "apps" { "730" { "Running" "0" } } } } } }
})";
}

TEST(LinuxSteamLocatorTest, CandidatesInOrderOncePerRealFolder) {
  TempDir t;
  fs::path home = t / "home";
  fs::path real = home / ".local/share/Steam";
  fs::create_directories(real / "steamapps");
  fs::create_directories(home / ".steam");
  fs::create_directory_symlink(real, home / ".steam/root");
  fs::create_directory_symlink(real, home / ".steam/steam");
  const fs::path flatpak_old = home / kFlatpak / "data/Steam";
  const fs::path flatpak = home / kFlatpak / ".local/share/Steam";
  const fs::path snap = home / "snap/steam/common/.local/share/Steam";
  for (const fs::path& p : {flatpak_old, flatpak, snap}) fs::create_directories(p);
  // The sandbox's own links point at the user's home path, which is not where its data is.
  fs::create_directories(home / kFlatpak / ".steam");
  fs::create_directory_symlink(real, home / kFlatpak / ".steam/root");

  UserDirs dirs = UserDirs::for_home(home);
  EXPECT_EQ(LinuxSteamLocator(dirs).candidate_roots(),
            (std::vector<fs::path>{fs::canonical(real), fs::canonical(flatpak), fs::canonical(flatpak_old),
                                   fs::canonical(snap)}));
  dirs.data_home = t / "elsewhere";
  EXPECT_EQ(LinuxSteamLocator(dirs).candidate_roots().size(), 4u);  // ~/.steam/root still finds it
  EXPECT_EQ(LinuxSteamLocator(UserDirs::for_home(t / "nohome")).candidate_roots(), std::vector<fs::path>{});
}

// A Flatpak client sees its private home at the user's home path and writes paths that way;
// host folders the user opened to it keep their paths.
TEST(LinuxSteamLocatorTest, HostPathsOfWhatAClientWrote) {
  TempDir t;
  const fs::path home = t / "home";
  const fs::path native = home / ".local/share/Steam";
  const fs::path flatpak_home = home / kFlatpak;
  const fs::path flatpak = flatpak_home / ".local/share/Steam";
  const fs::path flatpak_old = flatpak_home / "data/Steam";
  for (const fs::path& p : {native, flatpak, flatpak_old, home / "Games/SteamLibrary", flatpak_home / "Lib"})
    fs::create_directories(p);
  LinuxSteamLocator locator(UserDirs::for_home(home));

  struct Case {
    const char* name;
    fs::path root;
    std::string written;
    fs::path host;
  };
  const Case cases[] = {
      {"flatpak: its own folder", flatpak, native.string(), flatpak},
      {"flatpak: trailing slash", flatpak, native.string() + "/", flatpak_home / ".local/share/Steam/"},
      {"flatpak: a library in its private home", flatpak, (home / "Lib").string(), flatpak_home / "Lib"},
      {"flatpak: a home folder opened to it", flatpak, (home / "Games/SteamLibrary").string(),
       home / "Games/SteamLibrary"},
      {"flatpak: a second drive", flatpak, "/mnt/games/SteamLibrary", "/mnt/games/SteamLibrary"},
      {"flatpak: a path already in its private home", flatpak, flatpak.string(), flatpak},
      {"older flatpak: its folder has the same path inside", flatpak_old, flatpak_old.string(), flatpak_old},
      {"older flatpak: home paths", flatpak_old, (home / "Lib").string(), flatpak_home / "Lib"},
      {"native: unchanged", fs::canonical(native), (home / "Lib").string(), home / "Lib"},
      {"unknown folder: unchanged", t / "other", native.string(), native},
  };
  for (const Case& c : cases) {
    const fs::path root = fs::exists(c.root) ? fs::canonical(c.root) : c.root;
    EXPECT_EQ(locator.host_path(root, c.written), c.host) << c.name;
  }
}

TEST(LinuxSteamLocatorTest, RegistryValuesFromRegistryVdf) {
  TempDir t;
  fs::path home = t / "home";
  write_file(home / ".steam/registry.vdf", registry("tester"));
  LinuxSteamLocator locator(UserDirs::for_home(home));
  EXPECT_EQ(locator.registry_value("AutoLoginUser"), "tester");
  EXPECT_EQ(locator.registry_value("runningappid"), "0");
  EXPECT_EQ(locator.registry_value("apps"), std::nullopt);  // a block, not a text
  EXPECT_EQ(locator.registry_value("SteamPID"), std::nullopt);
  EXPECT_EQ(LinuxSteamLocator(UserDirs::for_home(t / "nohome")).registry_value("language"), std::nullopt);

  // Written with a byte-order mark by some editor.
  write_file(home / ".steam/registry.vdf", "\xEF\xBB\xBF" + registry("marked"));
  EXPECT_EQ(locator.registry_value("AutoLoginUser"), "marked");

  // Anything but a plain file of a sane size is passed over without blocking.
  for (const UnusualFileCase& c : kUnusualFiles) {
    fs::remove(home / ".steam/registry.vdf");
    make_unusual_file(home / ".steam/registry.vdf", c.kind);
    EXPECT_EQ(locator.registry_value("AutoLoginUser"), std::nullopt) << c.what;
  }
}

// Each client keeps registry.vdf in the .steam folder of the home it runs in; the install the
// library scan names first decides.
TEST(LinuxSteamLocatorTest, RegistryOfTheInstallThatIsFound) {
  struct Case {
    const char* name;
    std::vector<std::string> steam_folders;  // below home, each with steamapps
    std::string want;
  };
  const Case cases[] = {
      {"flatpak only", {std::string(kFlatpak) + "/.local/share/Steam"}, "flatpak"},
      {"older flatpak", {std::string(kFlatpak) + "/data/Steam"}, "flatpak"},
      {"snap only", {"snap/steam/common/.local/share/Steam"}, "snap"},
      {"native and flatpak: native first",
       {".local/share/Steam", std::string(kFlatpak) + "/.local/share/Steam"},
       "native"},
      {"no install: the native file", {}, "native"},
  };
  for (const Case& c : cases) {
    TempDir t;
    const fs::path home = t / "home";
    write_file(home / ".steam/registry.vdf", registry("native"));
    write_file(home / kFlatpak / ".steam/registry.vdf", registry("flatpak"));
    write_file(home / "snap/steam/common/.steam/registry.vdf", registry("snap"));
    for (const std::string& f : c.steam_folders) fs::create_directories(home / f / "steamapps");
    EXPECT_EQ(LinuxSteamLocator(UserDirs::for_home(home)).registry_value("AutoLoginUser"), c.want) << c.name;
  }

  // A found install without its own file falls back to the next one that has it.
  TempDir t;
  const fs::path home = t / "home";
  fs::create_directories(home / kFlatpak / ".local/share/Steam/steamapps");
  write_file(home / ".steam/registry.vdf", registry("native"));
  EXPECT_EQ(LinuxSteamLocator(UserDirs::for_home(home)).registry_value("AutoLoginUser"), "native");
}

}  // namespace
