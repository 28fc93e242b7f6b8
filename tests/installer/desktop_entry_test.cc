#include "installer/desktop_entry.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

TEST(DesktopEntry, EscapesExecArgumentsAndStringValues) {
  struct Case { std::string in, exec; };
  const Case cases[] = {
      {"/opt/Quellarc/orrelin", "/opt/Quellarc/orrelin"},
      {"/home/a b/orrelin", "\"/home/a b/orrelin\""},
      {"/x/100%/orrelin", "/x/100%%/orrelin"},
      {"/x/$HOME/`id`/orrelin", "\"/x/\\$HOME/\\`id\\`/orrelin\""},
      {"/x/back\\slash/orrelin", "\"/x/back\\\\slash/orrelin\""},
      {"/x/it's;/orrelin", "\"/x/it's;/orrelin\""},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_argument(c.in), c.exec) << c.in;
  // The string escape comes on top: each backslash of the quoted argument is doubled.
  EXPECT_EQ(desktop_string_value(desktop_exec_argument("/x/back\\slash/orrelin")), "\"/x/back\\\\\\\\slash/orrelin\"");
  EXPECT_EQ(desktop_string_value("a\nb\\c"), "a\\nb\\\\c");
}

TEST(DesktopEntry, FindsTheDesktopFolderOfUserDirs) {
  TempDir t;
  EXPECT_EQ(user_desktop_dir("/home/u", t.path()), "/home/u/Desktop");
  std::ofstream(t / "user-dirs.dirs") << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
  EXPECT_EQ(user_desktop_dir("/home/u", t.path()), "/home/u/Schreibtisch");
  std::ofstream(t / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"/data/Arbeits \\\"fläche\\\"\"\n";
  EXPECT_EQ(user_desktop_dir("/home/u", t.path()), "/data/Arbeits \"fläche\"");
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
