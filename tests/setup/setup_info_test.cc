/*
 * Checks the setup page's information functions against a temporary environment. setup_info builds
 * a JSON report of the proposed folder, the recorded version, whether the installed program runs
 * and the size and free-space figures. free_disk_space measures a path, install_folder_for_choice
 * and pick_start_folder turn dialog choices into folders, and launch_program reports why a start
 * failed. Running programs are simulated under proc_root: each numbered folder holds an exe
 * symlink naming the file that process runs.
 */
#include "setup/setup_info.h"

#include <gtest/gtest.h>

#include <fstream>

#include "installer/install_record.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

TEST(SetupInfo, ReportsTheRecordedInstallationOnlyWhenItsProgramIsThere) {
  TempDir t;
  SetupEnv env;
  env.data_home = t / "data";
  env.config_home = t / "config";
  env.proc_root = t / "proc";
  // An empty process folder means no process is seen, so appRunning starts out false.
  fs::create_directories(env.proc_root);
  auto info = setup_info(env);
  // Other tests write to the same disk meanwhile: the free space only has to be about the same.
  EXPECT_NEAR(info["freeBytes"].get<double>(), static_cast<double>(*free_disk_space(t.path().string())),
              256.0 * 1024 * 1024);
  // freeBytes is zeroed before comparing dumps because its exact value changes between runs;
  // comparing dumps also makes the key order part of the expectation.
  info["freeBytes"] = 0;
  EXPECT_EQ(info.dump(), nlohmann::ordered_json::parse(
                             R"({"version":"0.1.0","dir":")" + (t / "data/Quellarc").string() +
                             R"(","installedVersion":null,"appRunning":false,"installedBytes":19218432,"freeBytes":0})")
                             .dump());

  InstallRecord record;
  record.install_dir = (t / "Spiele/Quellarc").string();
  record.display_version = "0.0.9";
  ASSERT_TRUE(write_install_record(install_record_path(env.config_home), record));
  // A record whose folder holds no orrelin file is ignored: dir falls back to data_home/Quellarc
  // and installedVersion stays null.
  info = setup_info(env);  // no program in the recorded folder: as if nothing was installed
  EXPECT_EQ(info["dir"], (t / "data/Quellarc").string());
  EXPECT_TRUE(info["installedVersion"].is_null());

  fs::create_directories(t / "Spiele/Quellarc");
  std::ofstream(t / "Spiele/Quellarc/orrelin");
  // Another copy of the program runs (a build, a second installation): not the one installed.
  fs::create_directories(env.proc_root / "4242");
  // This exe link names an orrelin in another folder, and appRunning stays false, so a matching
  // file name alone is not enough; the path must be the recorded one.
  fs::create_symlink(t / "build/orrelin", env.proc_root / "4242/exe");
  info = setup_info(env);
  EXPECT_EQ(info["dir"], (t / "Spiele/Quellarc").string());
  EXPECT_EQ(info["installedVersion"], "0.0.9");
  EXPECT_EQ(info["appRunning"], false);
  // The installed one, still running the file an update replaced.
  fs::create_directories(env.proc_root / "4243");
  // Linux appends " (deleted)" to the exe link of a process whose file was replaced, and such a
  // process still counts as the installed program running.
  fs::create_symlink((t / "Spiele/Quellarc/orrelin").string() + " (deleted)", env.proc_root / "4243/exe");
  EXPECT_EQ(setup_info(env)["appRunning"], true);
  // Asked about a folder the page shows: the version only for the recorded one.
  EXPECT_EQ(setup_info(env, (t / "Spiele/Quellarc/").string())["installedVersion"], "0.0.9");
  // For a folder other than the recorded one, the version is null and appRunning is false, even
  // though process 4243 runs the recorded program.
  info = setup_info(env, (t / "data/Quellarc").string());
  EXPECT_EQ(info["dir"], (t / "data/Quellarc").string());
  EXPECT_TRUE(info["installedVersion"].is_null());
  EXPECT_EQ(info["appRunning"], false);
}

TEST(SetupInfo, MeasuresFreeSpaceOnTheNearestExistingFolder) {
  TempDir t;
  const auto here = free_disk_space(t.path().string());
  ASSERT_TRUE(here);
  // Padding spaces are accepted, and a path that does not exist yet still gets a value, taken from
  // its nearest existing parent; empty and relative paths give none.
  EXPECT_TRUE(free_disk_space("  " + (t / "not/yet/there").string() + " "));
  EXPECT_FALSE(free_disk_space(""));
  EXPECT_FALSE(free_disk_space("relative/path"));
}

TEST(SetupInfo, NamesTheChosenFolderAndWhereTheDialogOpens) {
  struct Case {
    std::string chosen, result;
  };
  // A chosen folder gets /Quellarc appended unless its last component already is quellarc in any
  // letter case. A trailing slash is dropped, so "quellarc/" becomes "/home/u/quellarc", and
  // "Quellarc2" is no match.
  for (const auto& c : {Case{"/home/u/Spiele", "/home/u/Spiele/Quellarc"}, Case{"/home/u/QUELLARC", "/home/u/QUELLARC"},
                        Case{"/home/u/quellarc/", "/home/u/quellarc"}, Case{"/", "/Quellarc"},
                        Case{"/home/u/Quellarc2", "/home/u/Quellarc2/Quellarc"}})
    EXPECT_EQ(install_folder_for_choice(c.chosen), c.result) << c.chosen;
  SetupEnv env;
  env.data_home = "/home/u/.local/share";
  // The dialog opens at the parent of the current folder; an empty current folder or the root
  // falls back to data_home/Quellarc.
  EXPECT_EQ(pick_start_folder("/home/u/.local/share/Quellarc", env), "/home/u/.local/share");
  EXPECT_EQ(pick_start_folder("", env), "/home/u/.local/share/Quellarc");
  EXPECT_EQ(pick_start_folder("/", env), "/home/u/.local/share/Quellarc");
}

TEST(SetupInfo, LaunchReportsTheSystemErrorOfAMissingProgram) {
  TempDir t;
  // A folder without the program fails with the system text for ENOENT plus " (os error 2)".
  auto started = launch_program(t.path().string());
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().text, "No such file or directory (os error 2)");
}
