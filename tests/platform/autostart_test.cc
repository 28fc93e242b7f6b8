/*
 * Tests the XDG autostart entry: where it lives under XDG_CONFIG_HOME, writing and reading it back
 * for awkward program paths, reading hand-written entries, and the user-facing error when it
 * cannot be written. read_autostart_entry returns an AutostartState whose first flag says the
 * entry is active and whose second is set when the entry's program differs from the given one or
 * none is given.
 */
#include "platform/autostart.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

class AutostartTest : public ::testing::Test {
 protected:
  TempDir home_;
  // Members are initialised in declaration order, so entry_ is computed while the XDG_CONFIG_HOME
  // override is already in place; the override lasts as long as the fixture.
  ScopedEnv xdg_{"XDG_CONFIG_HOME", (home_ / "config").string()};
  std::filesystem::path entry_ = autostart_entry_path();
};

TEST_F(AutostartTest, EntryLivesInXdgConfigHome) {
  EXPECT_EQ(entry_, home_ / "config" / "autostart" / "orrelin.desktop");
}

TEST_F(AutostartTest, RoundTripWithAwkwardProgramPaths) {
  for (const std::string exe :
       {"/opt/Quellarc App/orrelin", "/home/a \"b\"/$HOME/100% `x`\\y/orrelin", "/usr/bin/orrelin"}) {
    SCOPED_TRACE(exe);
    ASSERT_TRUE(write_autostart_entry(true, entry_, exe));
    EXPECT_EQ(read_autostart_entry(entry_, exe), (AutostartState{true, false}));
    EXPECT_EQ(read_autostart_entry(entry_, std::filesystem::path("/elsewhere/orrelin")), (AutostartState{true, true}));
    EXPECT_EQ(read_autostart_entry(entry_, std::nullopt), (AutostartState{true, true}));
  }
  // Switching off removes the entry, so reading gives the default state.
  ASSERT_TRUE(write_autostart_entry(false, entry_, std::nullopt));
  EXPECT_EQ(read_autostart_entry(entry_, std::filesystem::path("/usr/bin/orrelin")), (AutostartState{}));
  EXPECT_TRUE(write_autostart_entry(false, entry_, std::nullopt)) << "removing a missing entry succeeds";
}

TEST_F(AutostartTest, HandWrittenEntries) {
  const std::filesystem::path exe = "/opt/q/orrelin";
  struct Case {
    std::string body;
    AutostartState state;
  } cases[] = {
      {"[Desktop Entry]\nExec=/opt/q/orrelin\n", {true, false}},
      {"[Desktop Entry]\nExec=/opt/q/orrelin --autostart\n", {true, false}},
      {"[Desktop Entry]\nExec=/opt/q app/orrelin --autostart\n", {true, true}},  // unquoted blank: cut there
      {"[Desktop Entry]\nExec=\"/opt/q/orrelin\n", {true, false}},               // no closing quote
      {"[Desktop Entry]\nExec=\"/OPT/Q/orrelin\" --autostart\n", {true, true}},  // case matters on Linux
      {"[Desktop Entry]\nExec=/opt/q/orrelin\nHidden=true\n", {false, false}},
      {"[Desktop Entry]\nExec=/opt/q/orrelin\nX-GNOME-Autostart-enabled=false\n", {false, false}},
      {"[Other]\nExec=/opt/q/orrelin\n", {false, false}},
      {"", {false, false}},
  };
  // Hidden=true or X-GNOME-Autostart-enabled=false turn the entry off and leave the mismatch flag
  // false; a file with no Desktop Entry group, or an empty file, reads as the default state.
  for (const auto& c : cases) {
    write_file(entry_, c.body);
    EXPECT_EQ(read_autostart_entry(entry_, exe), c.state) << c.body;
  }
}

TEST_F(AutostartTest, UnwritableFolderGivesTheUserText) {
  // A plain file where the autostart folder should be makes the write fail.
  write_file(home_ / "config" / "autostart", "a file, not a folder");
  auto r = write_autostart_entry(true, entry_, std::filesystem::path("/usr/bin/orrelin"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().display().starts_with("Einstellung für den Autostart nicht zugänglich: "))
      << r.error().display();
}

}  // namespace
