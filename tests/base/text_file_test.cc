#include "base/text_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/unusual_files.h"

namespace fs = std::filesystem;

namespace {

// Nothing but a regular file within the cap is read: a FIFO does not block, a device or a huge
// file is not read at all.
TEST(TextFile, ReadsOnlyRegularFilesWithinTheCap) {
  TempDir tmp;
  for (const UnusualFileCase& c : kUnusualFiles) {
    const fs::path file = tmp / c.what;
    make_unusual_file(file, c.kind);
    auto read = read_binary_file(file, kLauncherFileMaxBytes);
    ASSERT_FALSE(read) << c.what;
    EXPECT_EQ(read.error().display(),
              c.kind == UnusualFile::Huge ? "Die Datei ist größer als 4 MiB" : "Keine reguläre Datei")
        << c.what;
    EXPECT_FALSE(read_text_file(file, kLauncherFileMaxBytes)) << c.what;
  }

  write_file(tmp / "ten", "0123456789");
  fs::create_symlink(tmp / "ten", tmp / "link to ten");
  EXPECT_EQ(read_binary_file(tmp / "ten", 10).value_or("failed"), "0123456789");
  EXPECT_EQ(read_text_file(tmp / "link to ten", 10).value_or("failed"), "0123456789");
  EXPECT_EQ(read_binary_file(tmp / "ten", 9).error().display(), "Die Datei ist größer als 9 Bytes");
  EXPECT_EQ(read_binary_file(tmp / "missing", 10).error().display(), "No such file or directory");
  write_file(tmp / "latin1", "\xE4");
  EXPECT_EQ(read_text_file(tmp / "latin1", 10).error().display(), "Die Datei enthält kein gültiges UTF-8");
}

// /proc files tell no size: they are read to their end, and the cap holds for what was read.
TEST(TextFile, FilesWithoutASizeAreCappedWhileReading) {
  auto table = read_binary_file("/proc/self/mountinfo", kLauncherFileMaxBytes);
  ASSERT_TRUE(table) << table.error().display();
  EXPECT_FALSE(table->empty());
  EXPECT_EQ(read_binary_file("/proc/self/mountinfo", 10).error().display(), "Die Datei ist größer als 10 Bytes");
}

}  // namespace
