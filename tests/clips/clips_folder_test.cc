// The clips folder: its default in the user's Videos folder and where the folder dialog opens.
#include <gtest/gtest.h>

#include "clips/clips_commands.h"
#include "clips/clips_state.h"
#include "support/fake_app.h"
#include "support/scripted_desktop.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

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

}  // namespace
