#include "setup/setup_commands.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "setup/install_worker.h"

#include "support/fake_app.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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

  // An installer that cannot be started leaves no folder behind.
  const std::string no_program = "no program";
  s.services.carried = {reinterpret_cast<const unsigned char*>(no_program.data()), no_program.size()};
  fs::create_directories(s.t / "tmp2");
  s.services.env.temp_dir = s.t / "tmp2";
  auto unstartable = s.call("open_classic");
  EXPECT_TRUE(unstartable.error) << "started";
  EXPECT_EQ(s.exits, 1);
  EXPECT_TRUE(fs::is_empty(s.t / "tmp2"));
}

// The classic installer outlives the setup program that started it, and so does its folder: a
// later start of the setup program removes it once the installer has ended, never while it (or
// the install of a second setup program) runs from it, and nothing that is no such folder.
TEST(SetupCommands, TheClassicInstallersFolderGoesAtALaterStartOnceTheInstallerHasEnded) {
  SetupProgram s;
  // The wizard: tells its process id, then runs until told to end.
  s.script = "#!/bin/sh\necho $$ > '" + (s.t / "pid").string() + "'\nwhile [ ! -e '" + (s.t / "go").string() +
             "' ]; do sleep 0.05; done\n";
  s.services.carried = {reinterpret_cast<const unsigned char*>(s.script.data()), s.script.size()};
  // What earlier runs left in both places the installer is written to, and what is none of it.
  const fs::path ended[] = {s.t / "tmp/Quellarc-Setup-Ab12Cd", s.t / "cache/Quellarc/Quellarc-Setup-Ef34Gh"};
  for (const fs::path& folder : ended) {
    fs::create_directories(folder);
    std::ofstream(folder / "Quellarc_0.1.0_x64-setup") << "old";
  }
  fs::create_directories(s.t / "outside");
  std::ofstream(s.t / "outside/keep.txt") << "keep";
  fs::create_directory_symlink(s.t / "outside", s.t / "tmp/Quellarc-Setup-Link01");
  fs::create_directories(s.t / "tmp/Quellarc-Setup-abc");  // not mkdtemp's name
  const auto others = [&] {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(s.t / "tmp"))
      if (e.path().filename().string().size() == 21 && !e.is_symlink() && e.path() != ended[0]) out.push_back(e.path());
    return out;
  };
  auto second_setup = unpack_installer(s.services.carried, s.services.env);
  ASSERT_TRUE(second_setup) << second_setup.error().text;

  ASSERT_TRUE(s.call("open_classic").value);
  for (int i = 0; i < 500 && read_text(s.t / "pid").empty(); ++i) usleep(20'000);
  const pid_t wizard = std::stoi(read_text(s.t / "pid"));
  const auto mine = others();
  ASSERT_EQ(mine.size(), 2u);  // the wizard's folder and the second setup program's

  remove_setup_leftovers(s.services.env);  // the next start, while the wizard runs
  for (const fs::path& folder : ended) EXPECT_FALSE(fs::exists(folder)) << folder;
  for (const fs::path& folder : mine) EXPECT_TRUE(fs::exists(folder / "Quellarc_0.1.0_x64-setup")) << folder;
  EXPECT_TRUE(fs::is_symlink(s.t / "tmp/Quellarc-Setup-Link01"));
  EXPECT_TRUE(fs::exists(s.t / "outside/keep.txt"));
  EXPECT_TRUE(fs::exists(s.t / "tmp/Quellarc-Setup-abc"));

  std::ofstream(s.t / "go");
  int status = 0;
  ASSERT_EQ(::waitpid(wizard, &status, 0), wizard);
  remove_setup_leftovers(s.services.env);
  EXPECT_EQ(others(), std::vector<fs::path>{second_setup->file.parent_path()});
  remove_installer_folder(second_setup->file);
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
  // Measured on the folder's nearest existing parent; other tests write to the same disk meanwhile.
  const auto free_now = static_cast<double>(*free_disk_space(other.string()));
  EXPECT_NEAR((*picked.value)["freeBytes"].get<double>(), free_now, 256.0 * 1024 * 1024);
  EXPECT_EQ((*s.call("setup_info", {{"dir", (s.t / "data/Quellarc").string()}}).value)["appRunning"], false);
  EXPECT_EQ(s.call("setup_info", {{"dir", 7}}).error,
            "invalid args `dir` for command `setup_info`: invalid type: integer `7`, expected a string");
}
