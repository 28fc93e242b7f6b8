// The clips folder: its default in the user's Videos folder, where the folder dialog opens, and
// that opening it makes it.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/player_folders.h"
#include "clips/clips_commands.h"
#include "clips/clips_state.h"
#include "support/fake_app.h"
#include "support/scripted_desktop.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(ClipsFolder, WithoutAVideosEntryTheDefaultIsVideosInTheHome) {
  // GLib reads the home and user-dirs.dirs once per process: a fresh process reads the test's.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int code = 0;
        {
          TempDir tmp;
          const fs::path home = tmp / "home";
          fs::create_directories(home);
          setenv("HOME", home.c_str(), 1);
          setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
          if (resolve_clips_folder(ClipsPlatform{}, ClipsSettings{}) != home / "Videos" / "Quellarc Clips") code = 1;
          write_file(home / ".config" / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
          g_reload_user_special_dirs_cache();
          if (resolve_clips_folder(ClipsPlatform{}, ClipsSettings{}) != home / "Filme" / "Quellarc Clips") code += 2;
        }
        std::exit(code);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ClipsFolder, TheDialogOpensInTheClipsFolderOrItsNearestExistingParent) {
  TempDir tmp;
  FakeApp app;
  auto desktop = std::make_shared<ScriptedDesktop>();
  app.states().manage<Desktop>(desktop);
  clips_of(app)->platform.videos_dir = tmp / "Videos";
  fs::create_directories(tmp / "Videos");
  fs::create_directories(tmp / "mine");

  pick_clips_folder(app, false);  // before the first clip the default folder does not exist
  fs::create_directories(tmp / "Videos" / "Quellarc Clips");
  desktop->answer(std::optional<fs::path>(tmp / "mine"));
  EXPECT_EQ(pick_clips_folder(app, false).folder, (tmp / "mine").string());
  pick_clips_folder(app, false);
  fs::remove(tmp / "mine");
  pick_clips_folder(app, false);

  const auto asked = desktop->questions();
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].kind, "folder");
  EXPECT_EQ(asked[0].title, "Ordner für Clips wählen");
  EXPECT_EQ(asked[0].folder, tmp / "Videos");
  EXPECT_EQ(asked[1].folder, tmp / "Videos" / "Quellarc Clips");
  EXPECT_EQ(asked[2].folder, tmp / "mine");
  EXPECT_EQ(asked[3].folder, tmp.path());
}

class RecordingPlayerFolders final : public PlayerFolders {
 public:
  void open(const fs::path& folder) override { opened.push_back(folder); }
  std::vector<fs::path> opened;
};

// The player reads clips by file URL: every folder chosen, or the default again, is opened to it.
TEST(ClipsFolder, AChosenFolderAndTheDefaultAgainAreOpenedToThePlayer) {
  TempDir tmp;
  FakeApp app;
  auto desktop = std::make_shared<ScriptedDesktop>();
  auto player = std::make_shared<RecordingPlayerFolders>();
  app.states().manage<Desktop>(desktop);
  app.states().manage<PlayerFolders>(player);
  clips_of(app)->platform.videos_dir = tmp / "Videos";
  fs::create_directories(tmp / "mine");

  desktop->answer(std::optional<fs::path>(tmp / "mine"));
  pick_clips_folder(app, false);
  pick_clips_folder(app, false);  // cancelled: nothing changes
  pick_clips_folder(app, true);
  EXPECT_EQ(player->opened, (std::vector<fs::path>{tmp / "mine", tmp / "Videos" / "Quellarc Clips"}));
}

TEST(ClipsFolder, OpeningTheFolderMakesItWithItsParents) {
  TempDir tmp;
  FakeApp app;
  app.states().manage<Desktop>(std::make_shared<ScriptedDesktop>());
  clips_of(app)->platform.videos_dir = tmp / "Videos";
  ASSERT_TRUE(open_clips_folder(app));
  EXPECT_TRUE(fs::is_directory(tmp / "Videos" / "Quellarc Clips"));
}

}  // namespace
