/*
 * Checks directory_size: a missing path or a plain file gives zero, and a folder sums the regular
 * files in all its subfolders.
 */
#include "commands/settings_info.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

TEST(SettingsInfoTest, DirectorySize) {
  TempDir dir;
  EXPECT_EQ(directory_size(dir / "missing"), 0u);
  write_file(dir / "cache/a.jpg", std::string(1000, 'a'));
  write_file(dir / "cache/steam/1/b.jpg", std::string(234, 'b'));
  write_file(dir / "elsewhere/big.bin", std::string(5000, 'c'));
  std::filesystem::create_symlink(dir / "elsewhere", dir / "cache/link");
  std::filesystem::create_symlink(dir / "elsewhere/big.bin", dir / "cache/file-link");
  // 1000 + 234 = 1234; the 5000-byte file reached through either symlink is not counted.
  EXPECT_EQ(directory_size(dir / "cache"), 1234u);
  EXPECT_EQ(directory_size(dir / "cache/a.jpg"), 0u);  // not a folder
}

}  // namespace
