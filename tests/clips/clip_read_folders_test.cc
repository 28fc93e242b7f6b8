// The clip folders the pages may read, known before any page runs.
#include "clips/clip_read_folders.h"

#include <gtest/gtest.h>

#include "clips/clip_library.h"
#include "db/database.h"
#include "db/meta.h"
#include "db/migrations.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Each test builds its own data and Videos folders under a temp dir and, when needed, a migrated
// database at db_file_.
class ClipReadFoldersTest : public ::testing::Test {
 protected:
  ClipReadFoldersTest() {
    platform_.local_data_dir = dir_ / "data";
    platform_.videos_dir = dir_ / "Videos";
  }

  // Writes clips_dir and clips_enabled to the meta table only when given, so a missing value stays
  // absent rather than empty; an ASSERT failure returns from this helper only, and the test goes
  // on.
  void make_database(const std::optional<std::string>& clips_dir, const std::vector<NewClipRow>& clips,
                     const std::optional<std::string>& enabled = std::nullopt) {
    auto opened = open_database(DatabaseLocation{db_file_});
    ASSERT_TRUE(opened.has_value()) << opened.error().display();
    ASSERT_TRUE(run_migrations(opened->db).has_value());
    if (clips_dir) {
      ASSERT_TRUE(meta_set(opened->db, "clips_dir", *clips_dir).has_value());
    }
    if (enabled) {
      ASSERT_TRUE(meta_set(opened->db, "clips_enabled", *enabled).has_value());
    }
    for (const auto& clip : clips) ASSERT_TRUE(insert_clip_row(opened->db, clip).has_value());
  }

  TempDir dir_;
  ClipsPlatform platform_;
  // Inside data, so removing data each pass also removes the database.
  fs::path db_file_ = dir_ / "data" / "orrelin.db";
};

// Clips are off after an install; switched on in this run, their first clip goes to the default
// folder, which must exist before the sandbox starts or that clip plays only after a restart.
TEST_F(ClipReadFoldersTest, TheDefaultClipsFolderIsMadeAtEveryStart) {
  // Stored value of clips_enabled (none: a first start without a database).
  const std::optional<std::string> cases[] = {std::nullopt, "0", "true", "1"};
  // The first case has no database at all; each later case makes a fresh one with that
  // clips_enabled value.
  bool first = true;
  for (const auto& enabled : cases) {
    SCOPED_TRACE(enabled.value_or("(none)"));
    // Removed each pass so the folders checked below are made by this call, not left over.
    fs::remove_all(dir_ / "data");
    fs::remove_all(dir_ / "Videos");
    if (!first) make_database(std::nullopt, {}, enabled);
    const auto folders = clip_read_folders(platform_, db_file_);
    // Thumbnails folder first, then the default clips folder under Videos.
    const std::vector<fs::path> expected = {dir_ / "data" / "clip-thumbs", dir_ / "Videos" / "Quellarc Clips"};
    EXPECT_EQ(folders, expected);
    EXPECT_TRUE(fs::is_directory(expected[0]));
    EXPECT_TRUE(fs::is_directory(expected[1]));
    // Only the run without a database checks that none was created.
    if (first) {
      EXPECT_FALSE(fs::exists(db_file_)) << "reading never creates the database";
    }
    first = false;
  }
}

TEST_F(ClipReadFoldersTest, AChosenFolderIsMadeAtStartOnlyWhileClipsAreOn) {
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on);
    fs::remove_all(dir_ / "data");
    fs::remove_all(dir_ / "Gewählt");
    // The chosen folder comes between the thumbnails and the default; it is listed in both cases
    // but created only when clips are on.
    make_database((dir_ / "Gewählt").string(), {}, on ? "1" : "0");
    const auto folders = clip_read_folders(platform_, db_file_);
    const std::vector<fs::path> expected = {dir_ / "data" / "clip-thumbs", dir_ / "Gewählt",
                                            dir_ / "Videos" / "Quellarc Clips"};
    EXPECT_EQ(folders, expected) << "the default stays readable for a reset in this run";
    EXPECT_EQ(fs::is_directory(dir_ / "Gewählt"), on) << "with clips off the user's folders stay as they are";
  }
}

TEST_F(ClipReadFoldersTest, TheChosenFolderAndTheFoldersOfStoredClipsCount) {
  NewClipRow old_clip;
  old_clip.file_path = (dir_ / "Alt" / "Spiel 2024-01-01 10-00-00.mp4").string();
  old_clip.thumb_path = (dir_ / "data" / "clip-thumbs" / "1.jpg").string();
  NewClipRow no_thumb;
  no_thumb.file_path = (dir_ / "Alt" / "Spiel 2024-01-02 10-00-00.mp4").string();
  // Two stored clips in the same Alt folder, one with a thumbnail inside the thumbs folder, one
  // with none.
  make_database((dir_ / "Gewählt").string(), {old_clip, no_thumb}, "1");

  const auto folders = clip_read_folders(platform_, db_file_);
  EXPECT_EQ(folders[0], dir_ / "data" / "clip-thumbs");
  EXPECT_EQ(folders[1], dir_ / "Gewählt");
  EXPECT_TRUE(fs::is_directory(dir_ / "Gewählt"));
  // Only presence is checked, not position or count.
  EXPECT_NE(std::find(folders.begin(), folders.end(), dir_ / "Alt"), folders.end());
  EXPECT_FALSE(fs::exists(dir_ / "Alt")) << "a stored clip's folder is not made";
}

TEST_F(ClipReadFoldersTest, AnUnreadableDatabaseGivesTheDefaults) {
  fs::create_directories(db_file_.parent_path());
  // The file exists but is not a database.
  write_file(db_file_, "keine Datenbank");
  const auto folders = clip_read_folders(platform_, db_file_);
  EXPECT_EQ(folders, (std::vector<fs::path>{dir_ / "data" / "clip-thumbs", dir_ / "Videos" / "Quellarc Clips"}));
  // The file is left byte for byte as it was, so a failed open does not overwrite it.
  EXPECT_EQ(read_file(db_file_), "keine Datenbank");
}

}  // namespace
