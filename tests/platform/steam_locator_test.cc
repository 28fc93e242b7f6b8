/*
 * Checks how LinuxSteamLocator, built from UserDirs for a temporary home, lists candidate Steam
 * roots and reads text values from ~/.steam/registry.vdf.
 */
#include "platform/steam_locator.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(LinuxSteamLocatorTest, CandidatesInOrderOncePerRealFolder) {
  TempDir t;
  fs::path home = t / "home";
  fs::path real = home / ".local/share/Steam";
  fs::create_directories(real / "steamapps");
  fs::create_directories(home / ".steam");
  // Both links lead to the same real folder, so they must yield a single candidate.
  fs::create_directory_symlink(real, home / ".steam/root");
  fs::create_directory_symlink(real, home / ".steam/steam");
  fs::create_directories(home / ".var/app/com.valvesoftware.Steam/data/Steam");
  UserDirs dirs = UserDirs::for_home(home);
  LinuxSteamLocator locator(dirs);
  // Expected order: the real folder, then the Flatpak data folder, each in canonical form.
  EXPECT_EQ(locator.candidate_roots(),
            (std::vector<fs::path>{fs::canonical(real),
                                   fs::canonical(home / ".var/app/com.valvesoftware.Steam/data/Steam")}));
  // With data_home pointing elsewhere, the ~/.steam/root link still leads to the real folder.
  dirs.data_home = t / "elsewhere";
  EXPECT_EQ(LinuxSteamLocator(dirs).candidate_roots().size(), 2u);  // ~/.steam/root still finds it
}

TEST(LinuxSteamLocatorTest, RegistryValuesFromRegistryVdf) {
  TempDir t;
  fs::path home = t / "home";
  write_file(home / ".steam/registry.vdf", R"("Registry"
{
  "HKLM" { "Software" { "Valve" { "Steam" { "SteamPID" "0" } } } }
  "HKCU" { "software" { "valve" { "Steam" {
    "language" "english" "RunningAppID" "0" "AutoLoginUser" "tester"
    "apps" { "730" { "Running" "0" } } } } } }
})");
  LinuxSteamLocator locator(UserDirs::for_home(home));
  EXPECT_EQ(locator.registry_value("AutoLoginUser"), "tester");
  // Names match without regard to case.
  EXPECT_EQ(locator.registry_value("runningappid"), "0");
  EXPECT_EQ(locator.registry_value("apps"), std::nullopt);  // a block, not a text
  // SteamPID sits only under HKLM, and it is not reported.
  EXPECT_EQ(locator.registry_value("SteamPID"), std::nullopt);
  // A home with no registry.vdf gives no value.
  EXPECT_EQ(LinuxSteamLocator(UserDirs::for_home(t / "nohome")).registry_value("language"), std::nullopt);
}

}  // namespace
