#include "setup/setup_commands.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/fake_app.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct SetupProgram {
  TempDir t;
  std::string script;
  SetupServices services;
  std::optional<fs::path> picked;
  fs::path dialog_start;
  int exits = 0;
  SetupProgram() {
    fs::create_directories(t / "tmp");
    fs::create_directories(t / "proc");
    // The carried installer: records its argv, one line each.
    script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + (t / "argv").string() +
             "'\n"
             "for a in \"$@\"; do case \"$a\" in /D=*) : > \"${a#/D=}/orrelin\";; esac; done\nexit 0\n";
    services.env.data_home = t / "data";
    services.env.config_home = t / "config";
    services.env.temp_dir = t / "tmp";
    services.env.cache_home = t / "cache";
    services.env.proc_root = t / "proc";
    services.carried = {reinterpret_cast<const unsigned char*>(script.data()), script.size()};
    services.pick_folder = [this](const fs::path& start) {
      dialog_start = start;
      return picked;
    };
    services.run_blocking = [](std::function<void()> job) { job(); };  // answered before invoke returns
    services.exit_app = [this] { ++exits; };
  }
  CapturedReply call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    auto out = std::make_shared<CapturedReply>();
    CommandRequest request{name, std::move(args), nullptr, "setup", std::make_unique<CapturingReply>(out)};
    if (!invoke_setup_command(request, services)) out->error = "not handled";
    return *out;
  }
};

}  // namespace

TEST(SetupCommands, InstallsThroughTheCarriedInstallerWithItsArgvExactly) {
  SetupProgram s;
  const std::string dir = (s.t / "Meine Spiele/Quellarc").string();
  auto r = s.call("install", {{"dir", dir}, {"desktopShortcut", false}});
  ASSERT_EQ(r.answers, 1);
  ASSERT_TRUE(r.value) << *r.error;
  EXPECT_TRUE(r.value->is_null());
  std::ifstream argv(s.t / "argv");
  std::string all((std::istreambuf_iterator<char>(argv)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "/S\n/NS\n/D=" + dir + "\n");

  auto bad = s.call("install", {{"dir", dir}});
  EXPECT_EQ(
      bad.error,
      "invalid args `desktopShortcut` for command `install`: command install missing required key desktopShortcut");
}

TEST(SetupCommands, AnswersInfoSpaceAndFolderChoices) {
  SetupProgram s;
  auto info = s.call("setup_info");
  ASSERT_TRUE(info.value);
  EXPECT_EQ((*info.value)["dir"], (s.t / "data/Quellarc").string());
  EXPECT_EQ((*info.value)["installedBytes"], 19218432);

  EXPECT_TRUE(s.call("disk_space", {{"dir", (s.t / "x/y").string()}}).value->is_number());
  EXPECT_TRUE(s.call("disk_space", {{"dir", "relative"}}).value->is_null());

  s.picked = s.t / "Spiele";
  auto picked = s.call("pick_folder", {{"current", (s.t / "data/Quellarc").string()}});
  EXPECT_EQ(*picked.value, (s.t / "Spiele/Quellarc").string());
  EXPECT_EQ(s.dialog_start, s.t / "data");
  s.picked.reset();
  EXPECT_TRUE(s.call("pick_folder", {{"current", ""}}).value->is_null());

  auto launch = s.call("launch", {{"dir", (s.t / "nowhere").string()}});
  EXPECT_EQ(launch.error, "Quellarc konnte nicht gestartet werden: No such file or directory (os error 2)");
  EXPECT_EQ(s.call("Setup_Info").error, "not handled");
}

TEST(SetupCommands, OpenClassicStartsTheWizardAndEndsTheProgram) {
  SetupProgram s;
  auto r = s.call("open_classic");
  ASSERT_TRUE(r.value);
  EXPECT_EQ(s.exits, 1);
  // Started without arguments; its folder stays, since the wizard runs from it.
  for (int i = 0; i < 50 && !fs::exists(s.t / "argv"); ++i) usleep(20'000);
  std::ifstream argv(s.t / "argv");
  std::string all((std::istreambuf_iterator<char>(argv)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "");
  EXPECT_FALSE(fs::is_empty(s.t / "tmp"));

  std::ofstream(s.t / "plain-file") << "x";
  s.services.env.temp_dir = s.t / "plain-file/tmp";
  s.services.env.cache_home = s.t / "plain-file/cache";
  auto failed = s.call("open_classic");
  EXPECT_TRUE(failed.error && failed.error->starts_with("Temporärer Ordner konnte nicht angelegt werden"));
  EXPECT_EQ(s.exits, 1);
}

TEST(SetupCommands, TheRunningNoteIsAskedAgainForAFolderPickedLater) {
  SetupProgram s;
  // A Quellarc runs from a second installation, not from the proposed folder.
  const fs::path other = s.t / "Spiele/Quellarc";
  fs::create_directories(s.t / "proc/4242");
  fs::create_symlink(other / "orrelin", s.t / "proc/4242/exe");
  auto proposed = s.call("setup_info");
  EXPECT_EQ((*proposed.value)["appRunning"], false);

  auto picked = s.call("setup_info", {{"dir", other.string()}});
  ASSERT_TRUE(picked.value) << *picked.error;
  EXPECT_EQ((*picked.value)["dir"], other.string());
  EXPECT_EQ((*picked.value)["appRunning"], true);
  EXPECT_TRUE((*picked.value)["installedVersion"].is_null());  // nothing recorded there
  EXPECT_EQ((*picked.value)["freeBytes"], *free_disk_space(other.string()));
  EXPECT_EQ((*s.call("setup_info", {{"dir", (s.t / "data/Quellarc").string()}}).value)["appRunning"], false);
  EXPECT_EQ(s.call("setup_info", {{"dir", 7}}).error,
            "invalid args `dir` for command `setup_info`: invalid type: integer `7`, expected a string");
}
