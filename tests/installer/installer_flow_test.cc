/*
 * Tests installer_main end to end on installer files built from a stub, a packed payload and a
 * trailer. The files run with setup switches, as an update, and as the uninstaller they leave
 * behind. Damaged input (cut off, one flipped byte, another trailer magic) must end with
 * kInstallDamaged before anything is touched. Failures after the files land must give exit code 0
 * with one warning line on stderr. EXPECT_EXIT runs the checks that need the exit code or the
 * exact stderr in a child process. That child removes its TempDir itself, because std::exit skips
 * the destructors of local objects.
 */
#include "installer/installer_flow.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "installer/installer_args.h"
#include "installer/payload_archive.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Only run and proc are created. The home folder appears only when an install writes there, which
// the damage test relies on.
InstallEnv test_env(const TempDir& t) {
  InstallEnv env;
  env.home = t / "home";
  env.data_home = t / "home/.local/share";
  env.config_home = t / "home/.config";
  env.runtime_dir = t / "run";
  env.proc_root = t / "proc";
  env.version = "0.1.0";
  fs::create_directories(t / "run");
  fs::create_directories(t / "proc");
  return env;
}

std::string installer_bytes(const std::string& stub) {
  // The payload holds the program and an uninstall file whose content is the stub.
  return packed_installer(stub, *pack_payload({{"orrelin", "#!/bin/sh\n", true}, {"uninstall", stub, true}}));
}

void write_installer(const fs::path& file, const std::string& stub) {
  std::ofstream(file, std::ios::binary) << installer_bytes(stub);
}

}  // namespace

TEST(InstallerFlow, InstallsSilentlyAndTheUninstallerItLeftRemovesIt) {
  TempDir t;
  write_installer(t / "Quellarc_0.1.0_x64-setup", "stub");
  const fs::path dir = t / "home/Spiele mit Leerzeichen/Quellarc";
  // /NS asks for no desktop entry, so no Desktop folder is created. /D gives a folder containing
  // blanks.
  EXPECT_EQ(installer_main({"/S", "/NS", "/D=" + dir.string()}, t / "Quellarc_0.1.0_x64-setup", test_env(t), {}), 0);
  EXPECT_TRUE(fs::exists(dir / "orrelin"));
  EXPECT_FALSE(fs::exists(t / "home/Desktop"));
  // The installer is run under the path of the uninstall file it left in the target folder, and it
  // removes that folder.
  EXPECT_EQ(installer_main({"/S"}, dir / "uninstall", test_env(t), {}), 0);
  EXPECT_FALSE(fs::exists(dir));
}

TEST(InstallerFlow, ACutOffInstallerIsDamagedAndNeverUninstalls) {
  TempDir t;
  write_installer(t / "Quellarc_0.1.0_x64-setup", "stub");
  const fs::path dir = t / "home/.local/share/Quellarc";
  // Without /D, the install goes to data_home/Quellarc.
  ASSERT_EQ(installer_main({"/S"}, t / "Quellarc_0.1.0_x64-setup", test_env(t), {}), 0);  // the default folder
  ASSERT_TRUE(fs::exists(dir / "orrelin"));
  // The first bytes of a download only: no trailer at all.
  std::ofstream(t / "cut-setup", std::ios::binary) << "stub and a bit of the archive";
  // The cut file has no trailer, so it is damaged, and the installed program stays.
  EXPECT_EQ(installer_main({"/S"}, t / "cut-setup", test_env(t), {}), kInstallDamaged);
  EXPECT_TRUE(fs::exists(dir / "orrelin"));
  // Without a display or terminal the classic installer cannot ask: cancelled, nothing changed.
  const int saved = ::dup(STDIN_FILENO);
  const int null = ::open("/dev/null", O_RDONLY);
  ::dup2(null, STDIN_FILENO);
  // With stdin on /dev/null and no switches, nobody can be asked, so the run is cancelled. The
  // saved descriptor then restores stdin.
  EXPECT_EQ(installer_main({}, t / "Quellarc_0.1.0_x64-setup", test_env(t), {}), kInstallCancelled);
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  ::close(null);
}

TEST(InstallerFlow, AByteFlippedInTheProgramTheArchiveOrTheTrailerTouchesNothing) {
  TempDir t;
  const std::string stub(2000, 'p');
  write_installer(t / "good-setup", stub);
  std::ifstream in(t / "good-setup", std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const fs::path dir = t / "home/Spiele/Quellarc";
  const std::size_t payload_end = good.size() - kPayloadTrailerSize;
  // The offsets lie in three regions. Offset 100 is inside the 2000-byte stub. The midpoint
  // between the stub's end and the start of the trailer is inside the archive. The last offset is
  // 40 bytes before the end.
  for (std::size_t at : {std::size_t{100}, (stub.size() + payload_end) / 2, good.size() - 40}) {
    std::string bad = good;
    bad[at] ^= 0x20;
    std::ofstream(t / "Quellarc_0.1.0_x64-setup", std::ios::binary | std::ios::trunc) << bad;
    EXPECT_EQ(installer_main({"/S", "/D=" + dir.string()}, t / "Quellarc_0.1.0_x64-setup", test_env(t), {}),
              kInstallDamaged)
        << at;
    EXPECT_FALSE(fs::exists(t / "home")) << at;
    // An empty run folder shows the damage is found before the lock file is even created.
    EXPECT_TRUE(fs::is_empty(t / "run")) << at;  // not even the installers' lock was taken
  }
  EXPECT_EQ(installer_main({"/S", "/D=" + dir.string()}, t / "good-setup", test_env(t), {}), 0);
  EXPECT_TRUE(fs::exists(dir / "orrelin"));
}

TEST(InstallerFlow, UpdateInstallsIntoTheRecordedFolderAndKeepsTheDesktopChoice) {
  TempDir t;
  write_installer(t / "setup", "stub");
  const fs::path dir = t / "home/anderswo/Quellarc";
  // The first install records a folder outside the default and asks for no desktop entry.
  ASSERT_EQ(installer_main({"/S", "/NS", "/D=" + dir.string()}, t / "setup", test_env(t), {}), 0);
  fs::remove(dir / "orrelin");
  // /UPDATE gives no folder and no /NS. The recorded folder and the recorded choice of no desktop
  // entry are used.
  EXPECT_EQ(installer_main({"/S", "/UPDATE"}, t / "setup", test_env(t), {}), 0);
  EXPECT_TRUE(fs::exists(dir / "orrelin"));
  EXPECT_FALSE(fs::exists(t / "home/Desktop/app.orrelin.tracker.desktop"));
  EXPECT_FALSE(fs::exists(t / "home/.local/share/Quellarc"));
}

TEST(InstallerFlow, AnInstallerOfAnotherFormatIsRefusedEvenUnderTheUninstallersName) {
  TempDir t;
  write_installer(t / "Quellarc_0.1.0_x64-setup", "stub");
  const fs::path dir = t / "home/.local/share/Quellarc";
  ASSERT_EQ(installer_main({"/S"}, t / "Quellarc_0.1.0_x64-setup", test_env(t), {}), 0);
  for (const char* magic : {"QLRCPAY2", "QLRCPAY4"}) {
    std::string other = installer_bytes("stub");
    // Only the eight magic bytes at the start of the trailer change. The SHA-256 over everything
    // except the last 32 bytes is then recomputed into those bytes, so the checksum itself still
    // matches.
    other.replace(other.size() - kPayloadTrailerSize, 8, magic);
    const auto hash = sha256_of(std::string_view(other).substr(0, other.size() - 32));
    std::memcpy(other.data() + other.size() - 32, hash.data(), 32);
    std::ofstream(t / "uninstall", std::ios::binary | std::ios::trunc) << other;
    EXPECT_EQ(installer_main({"/S"}, t / "uninstall", test_env(t), {}), kInstallDamaged) << magic;
    EXPECT_TRUE(fs::exists(dir / "orrelin")) << magic;
  }
}

// Once the new files are in place the install is done: what fails after that is one warning
// line, never a failed install, and no unreadable record ends the installer.
TEST(InstallerFlow, AnInstallThatLandedIsDoneDespiteAnUnreadableOrUnwritableRecord) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    std::function<void(const fs::path& record)> spoil;
    const char* warning;  // the one line on stderr
  };
  // Each regex demands exactly one warning line on stderr and nothing else.
  const Case cases[] = {
      {"a folder in the record's place",
       [](const fs::path& record) {
         fs::remove(record);
         fs::create_directories(record / "inside");
       },
       "^Quellarc-Setup: Warnung: Die Installation lässt sich nicht vermerken: [^\n]+\n$"},
      {"broken text", [](const fs::path& record) { std::ofstream(record, std::ios::trunc) << "{\"installDir\": "; },
       "^Quellarc-Setup: Warnung: Der bisherige Installationsvermerk war unlesbar und wurde ersetzt: [^\n]+\n$"},
  };
  for (const Case& c : cases) {
    TempDir t;
    write_installer(t / "setup", "stub");
    const fs::path dir = t / "home/anderswo/Quellarc";
    const fs::path record = t / "home/.config/Quellarc/install.json";
    ASSERT_EQ(installer_main({"/S", "/NS", "/D=" + dir.string()}, t / "setup", test_env(t), {}), 0);
    // Removing the program lets the child show that the update wrote it again, in the default
    // folder.
    fs::remove(dir / "orrelin");
    c.spoil(record);
    // An update into the default folder then, as nothing readable names another. The child
    // checks the folder itself: it runs the test again in a folder of its own.
    EXPECT_EXIT(
        {
          int code = installer_main({"/S", "/UPDATE"}, t / "setup", test_env(t), {});
          if (code == 0 && !fs::exists(t / "home/.local/share/Quellarc/orrelin")) code = 100;
          fs::remove_all(t.path());
          std::exit(code);
        },
        ::testing::ExitedWithCode(0), c.warning)
        << c.what;
  }
}

// A data home and desktop folder whose names are no UTF-8 (a Latin-1 user-dirs.dirs): the
// installer ends with 0 and says nothing, as for any other folder.
TEST(InstallerFlow, FoldersNamedInAnotherEncodingEndTheInstallWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir t;
  write_installer(t / "setup", "stub");
  // This child gets data and desktop folders whose names end in \xff and \xfc. It checks each step
  // with its own exit code (100 to 102), and "^$" requires stderr to stay empty.
  const fs::path dir = t / "home/q";
  EXPECT_EXIT(
      {
        InstallEnv env = test_env(t);
        env.data_home = t / "data\xff";
        env.desktop_dir = t / "home/Schreibtisch\xfc";
        int code = installer_main({"/S", "/D=" + dir.string()}, t / "setup", env, {});
        if (code == 0 && !fs::exists(t / "home/Schreibtisch\xfc/app.orrelin.tracker.desktop")) code = 100;
        if (code == 0 && installer_main({"/S"}, dir / "uninstall", env, {}) != 0) code = 101;
        if (code == 0 && fs::exists(t / "data\xff/applications/app.orrelin.tracker.desktop")) code = 102;
        fs::remove_all(t.path());
        std::exit(code);
      },
      ::testing::ExitedWithCode(0), "^$");
}
