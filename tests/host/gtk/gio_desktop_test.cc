/*
 * Tests GioDesktop, whose trash_file moves a file into the trash under a temporary XDG_DATA_HOME
 * and fails for a missing file, and whose open_url refuses every non-web address with a fixed
 * message followed by the URL.
 */
#include "host/gtk/gio_desktop.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(GioDesktop, TrashMovesTheFileIntoTheUsersTrash) {
  char tmpl[] = "/tmp/orrelin-desk-XXXXXX";
  // mkdtemp replaces the X's and creates a fresh directory, so each run's trash is isolated.
  fs::path home = ::mkdtemp(tmpl);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  fs::create_directories(home / "data");
  std::ofstream(home / "clip.mp4") << "x";

  GioDesktop desktop;
  ASSERT_TRUE(desktop.trash_file(home / "clip.mp4").has_value());
  EXPECT_FALSE(fs::exists(home / "clip.mp4"));
  EXPECT_TRUE(fs::exists(home / "data/Trash/files/clip.mp4"));
  // A file that does not exist cannot be trashed, so the result holds no value.
  EXPECT_FALSE(desktop.trash_file(home / "missing.mp4").has_value());
  ::unsetenv("XDG_DATA_HOME");
  fs::remove_all(home);
}

TEST(GioDesktop, OpenUrlTakesOnlyWebAddresses) {
  GioDesktop desktop;
  // The empty string is refused too, with the same prefix followed by nothing.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", ""}) {
    auto r = desktop.open_url(url);
    ASSERT_FALSE(r.has_value()) << url;
    EXPECT_EQ(r.error().text, std::string("Nur Web-Adressen können geöffnet werden: ") + url);
  }
}

}  // namespace
