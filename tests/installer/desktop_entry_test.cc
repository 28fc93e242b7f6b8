#include "installer/desktop_entry.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/temp_dir.h"

TEST(DesktopEntry, FindsTheDesktopFolderOfUserDirs) {
  // GLib reads the home and user-dirs.dirs once per process: a fresh process reads the test's.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int code = 0;
        {
          TempDir t;
          const std::filesystem::path home = t / "home";
          std::filesystem::create_directories(home / ".config");
          setenv("HOME", home.c_str(), 1);
          setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
          if (user_desktop_dir() != home / "Desktop") code |= 1;
          std::ofstream(home / ".config/user-dirs.dirs") << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
          g_reload_user_special_dirs_cache();
          if (user_desktop_dir() != home / "Schreibtisch") code |= 2;
          std::ofstream(home / ".config/user-dirs.dirs", std::ios::trunc)
              << "XDG_DESKTOP_DIR=\"/data/Arbeits fläche/\"\n";
          g_reload_user_special_dirs_cache();
          if (user_desktop_dir() != "/data/Arbeits fläche") code |= 4;
          // The desktop switched off: entries land in the home folder.
          std::ofstream(home / ".config/user-dirs.dirs", std::ios::trunc) << "XDG_DESKTOP_DIR=\"$HOME\"\n";
          g_reload_user_special_dirs_cache();
          if (user_desktop_dir() != home) code |= 8;
        }
        std::exit(code);
      },
      ::testing::ExitedWithCode(0), "");
}

// The validator of the Desktop Entry format must accept what we write, also for folders with
// blanks, quotes of other kinds, dollar signs and percent signs.
TEST(DesktopEntry, PassesTheFormatValidator) {
  if (std::system("command -v desktop-file-validate >/dev/null") != 0) GTEST_SKIP() << "desktop-file-validate missing";
  TempDir t;
  for (const char* dir : {"/home/u/.local/share/Quellarc", "/home/Meine Spiele/Quellarc", "/x/$a `b` 100% 'c'/Quellarc",
                          "/x/back\\slash;&/Quellarc"}) {
    const auto file = t / "app.orrelin.tracker.desktop";
    std::ofstream(file, std::ios::trunc) << program_desktop_entry(dir, std::filesystem::path(dir) / "quellarc.svg");
    const std::string command = "desktop-file-validate '" + file.string() + "' 2>&1";
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    EXPECT_EQ(pclose(p), 0) << dir << "\n" << out;
    EXPECT_EQ(out, "") << dir;
  }
}
