/*
 * Checks the atomic-write helpers: write_file_atomically and AtomicFile write into a temporary
 * file beside the target, and only a commit puts it in place. Counting directory entries shows
 * that nothing is left over after success, after failure or after an abandoned writer. Other tests
 * check file modes against the umask and writing through the raw descriptor. They also cover
 * commit_new, which will not overwrite an existing name, and move_into_place for a file another
 * writer finished.
 */
#include "base/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Counts the entries of one folder without recursing; used to show that no temporary file stays
// behind.
size_t files_in(const fs::path& dir) { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {})); }

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits of st_mode.
  return st.st_mode & 07777;
}

TEST(AtomicFile, ReplacesWholeAndLeavesNothingBeside) {
  TempDir t;
  const fs::path target = t / "a.json";
  ASSERT_TRUE(write_file_atomically(target, "first"));
  ASSERT_TRUE(write_file_atomically(target, "second"));
  EXPECT_EQ(read_file(target), "second");
  EXPECT_EQ(files_in(t.path()), 1u);

  // Modes: the umask's choice by default, exactly the one asked for otherwise.
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(write_file_atomically(t / "default", "x"));
  ASSERT_TRUE(write_file_atomically(t / "exec", "x", {.mode = 0755}));
  ASSERT_TRUE(write_file_atomically(t / "private", "x", {.mode = 0600}));
  ::umask(old_mask);
  // With no mode asked for, the umask decides: 022 leaves 0644.
  EXPECT_EQ(mode_of(t / "default"), 0644u);
  EXPECT_EQ(mode_of(t / "exec"), 0755u);
  EXPECT_EQ(mode_of(t / "private"), 0600u);
}

TEST(AtomicFile, FailuresKeepTheOldFileAndSayWhy) {
  TempDir t;
  auto missing = write_file_atomically(t / "no-such-folder" / "a", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "No such file or directory");

  // The target is a folder: the rename fails, the temporary file goes.
  fs::create_directories(t / "taken" / "inside");
  auto over_folder = write_file_atomically(t / "taken", "x");
  ASSERT_FALSE(over_folder);
  EXPECT_EQ(over_folder.error().text, "Is a directory");
  // The single entry is the folder "taken" itself; the temporary written for it has been removed.
  EXPECT_EQ(files_in(t.path()), 1u);

  // A writer that gives up: nothing of it stays, the old file is whole.
  write_file(t / "keep", "old");
  {
    // The writer leaves scope without commit, which discards its temporary.
    auto file = AtomicFile::create(t / "keep");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("half of the ne"));
    EXPECT_TRUE(fs::exists(file->temp_path()));
    // The temporary sits in the target's own folder, so the final rename stays within one file
    // system.
    EXPECT_EQ(file->temp_path().parent_path(), t.path());
  }
  EXPECT_EQ(read_file(t / "keep"), "old");
  // Two entries remain: the folder "taken" and "keep".
  EXPECT_EQ(files_in(t.path()), 2u);
}

TEST(AtomicFile, StreamedThroughTheDescriptor) {
  TempDir t;
  auto file = AtomicFile::create(t / "s.csv");
  ASSERT_TRUE(file);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(::write(file->fd(), "row\n", 4), 4);
  ASSERT_TRUE(file->commit());
  EXPECT_EQ(read_file(t / "s.csv"), "row\nrow\nrow\n");
  EXPECT_FALSE(file->commit()) << "a file is put in place once";
}

TEST(AtomicFile, NewNamesNeverReplaceAnything) {
  TempDir t;
  write_file(t / "a.png", "theirs");
  auto file = AtomicFile::create(t / "a.png");
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write("ours"));
  // The result is nested: the outer level says whether the operation worked, the inner whether the
  // name was free. Here the name is taken, which gives false without an error.
  auto taken = file->commit_new(t / "a.png");
  ASSERT_TRUE(taken);
  EXPECT_FALSE(*taken);
  // After a refused commit_new, the same temporary can still be placed under another name.
  auto placed = file->commit_new(t / "a (2).png");
  ASSERT_TRUE(placed);
  EXPECT_TRUE(*placed);
  EXPECT_EQ(read_file(t / "a.png"), "theirs");
  EXPECT_EQ(read_file(t / "a (2).png"), "ours");
  EXPECT_EQ(files_in(t.path()), 2u);
}

TEST(AtomicFile, MovesAFinishedFileIntoPlace) {
  TempDir t;
  write_file(t / "copy.tmp", "made by another writer");
  write_file(t / "db", "old");
  ASSERT_TRUE(move_into_place(t / "copy.tmp", t / "db"));
  EXPECT_EQ(read_file(t / "db"), "made by another writer");
  EXPECT_FALSE(fs::exists(t / "copy.tmp"));
  // The first move used up the source, so a second call fails with the system's error text and
  // leaves the target untouched.
  auto gone = move_into_place(t / "copy.tmp", t / "db");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().text, "No such file or directory");
  EXPECT_EQ(read_file(t / "db"), "made by another writer");
}

}  // namespace
