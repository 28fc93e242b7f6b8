/*
 * Tests install_archive and uninstall against a Machine whose InstallEnv points the home, data,
 * config, runtime and proc folders into a TempDir, so each test sees only files it made itself.
 * Most tests install the fixed kFiles archive once and then change something: a spoiled record, a
 * held lock, a fake running process, a throwing stage hook. They then run a second install or
 * uninstall and check the files, the menu and desktop entries, and the JSON record read back by
 * read_install_record. The order matters because the first install creates the state that the
 * second step acts on.
 */
#include "installer/install_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "installer/install_record.h"
#include "installer/installer_args.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string rather
// than an error.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each entry is name, content, and whether it gets the execute bit. The program sits at index 0
// because later checks compare kFiles[0].data and one test clears its execute bit.
const std::vector<ArchiveEntry> kFiles{{"orrelin", "#!/bin/sh\necho new\n", true},
                                       {"quellarc.svg", "<svg/>", false},
                                       {"licenses/react.txt", "MIT", false},
                                       {"uninstall", "#!/bin/sh\n", true}};

// Each Machine owns its TempDir, so all its folders vanish with it. The home name holds blanks so
// that every path written into entries and the record needs quoting.
struct Machine {
  TempDir t;
  fs::path home = t / "home with blanks";
  InstallEnv env;
  Machine() {
    fs::create_directories(home);
    // The proc and run folders start empty: the process scan finds no running program, and the
    // installer lock file can be created.
    fs::create_directories(t / "proc");
    fs::create_directories(t / "run");
    env.home = home;
    env.data_home = home / ".local/share";
    env.config_home = home / ".config";
    env.runtime_dir = t / "run";
    env.proc_root = t / "proc";
    // A short stop wait keeps the test with a program that ignores SIGTERM quick.
    env.stop_wait = std::chrono::milliseconds(300);
    env.version = "0.1.0";
  }
  fs::path dir() const { return home / "Meine Spiele" / "Quellarc"; }
  // An empty dir_text selects dir(), so tests can pass a refused folder text instead. Passing
  // desktop=false asks for no desktop entry.
  InstallOutcome install(bool desktop = true, std::string dir_text = "") {
    InstallPlan plan;
    plan.dir = dir_text.empty() ? dir().string() : dir_text;
    plan.desktop_entry = desktop;
    return install_archive(kFiles, plan, env);
  }
};

}  // namespace

TEST(InstallRun, InstallsIntoAFolderWithBlanksAndRecordsWhatItWrote) {
  Machine m;
  auto outcome = m.install();
  ASSERT_EQ(outcome.code, kInstallOk) << outcome.message;
  EXPECT_EQ(read(m.dir() / "orrelin"), kFiles[0].data);
  // Checks the execute bit from kFiles, giving mode 0755 on the program.
  EXPECT_TRUE(fs::status(m.dir() / "orrelin").permissions() == fs::perms(0755));
  EXPECT_EQ(read(m.dir() / "licenses/react.txt"), "MIT");
  // Nothing of the staging folder stays.
  for (const auto& e : fs::directory_iterator(m.dir()))
    EXPECT_FALSE(e.path().filename().string().starts_with(".quellarc-new"));

  // With env.desktop_dir unset, the desktop copy goes to home/Desktop, while the menu entry goes
  // below data_home/applications.
  const fs::path menu = m.env.data_home / "applications/app.orrelin.tracker.desktop";
  const fs::path desktop = m.home / "Desktop/app.orrelin.tracker.desktop";
  // The Exec value is the quoted full program path, because the path contains blanks.
  EXPECT_NE(read(menu).find("Exec=\"" + (m.dir() / "orrelin").string() + "\"\n"), std::string::npos) << read(menu);
  EXPECT_EQ(read(desktop), read(menu));

  // value() takes the successful read, and the optional inside holds the record if one exists;
  // ASSERT_TRUE checks that one was written.
  auto record = read_install_record(m.env.config_home / "Quellarc/install.json").value();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->install_dir, m.dir().string());
  EXPECT_EQ(record->display_version, "0.1.0");
  // The record lists the files sorted by name: licenses/react.txt comes first, although kFiles
  // starts with orrelin.
  EXPECT_EQ(record->files, (std::vector<std::string>{"licenses/react.txt", "orrelin", "quellarc.svg", "uninstall"}));
  EXPECT_EQ(record->desktop_entry, desktop.string());
}

TEST(InstallRun, AReinstallWithoutDesktopEntryRemovesTheOldOneAndKeepsForeignFiles) {
  Machine m;
  ASSERT_EQ(m.install().code, 0);
  std::ofstream(m.dir() / "notes.txt") << "mine";
  ASSERT_EQ(m.install(false).code, 0);
  EXPECT_FALSE(fs::exists(m.home / "Desktop/app.orrelin.tracker.desktop"));
  EXPECT_EQ(read(m.dir() / "notes.txt"), "mine");
  // Installing without a desktop entry also drops the recorded wish for one.
  EXPECT_FALSE(recorded_desktop_entry(m.env));

  // Uninstall removes only the files named in the record, so notes.txt and therefore the folder
  // stay.
  ASSERT_EQ(uninstall(m.env).code, 0);
  // Only what the installer wrote is gone: the folder stays for the user's own file.
  EXPECT_EQ(read(m.dir() / "notes.txt"), "mine");
  for (const char* f : {"orrelin", "quellarc.svg", "licenses", "uninstall"}) EXPECT_FALSE(fs::exists(m.dir() / f)) << f;
  EXPECT_FALSE(fs::exists(m.env.data_home / "applications/app.orrelin.tracker.desktop"));
  EXPECT_FALSE(fs::exists(m.env.config_home / "Quellarc/install.json"));
  fs::remove(m.dir() / "notes.txt");
  m.env.runtime_dir.reset();  // the lock then lives in the config folder, and goes with it
  ASSERT_EQ(m.install().code, 0);
  ASSERT_EQ(uninstall(m.env).code, 0);
  // With no foreign file left, the emptied target folder goes as well.
  EXPECT_FALSE(fs::exists(m.dir()));
  EXPECT_FALSE(fs::exists(m.env.config_home / "Quellarc"));
  EXPECT_TRUE(fs::exists(m.home / "Meine Spiele"));     // not ours
  EXPECT_EQ(uninstall(m.env).code, kInstallCancelled);  // nothing installed any more
}

TEST(InstallRun, RefusesFoldersThatAreNotAbsoluteOrCarryControlCharactersOrQuotes) {
  Machine m;
  // Bytes that are no UTF-8 could not be written into the entries or the record.
  for (const std::string dir :
       {"Quellarc", "~/Quellarc", "/x/a\nName=evil", "/x/a\"b", "/x/tab\there", "/x/\xff\xfe"}) {
    auto outcome = m.install(true, dir);
    EXPECT_EQ(outcome.code, kInstallCancelled) << dir;
    EXPECT_FALSE(outcome.message.empty());
  }
  // Each refusal happens before anything is written, so no record appears.
  EXPECT_FALSE(fs::exists(m.env.config_home / "Quellarc/install.json"));
}

TEST(InstallRun, AnUnwritableTargetFailsAndLeavesTheOldVersionWorking) {
  Machine m;
  ASSERT_EQ(m.install().code, 0);
  std::ofstream(m.t / "a-file") << "x";
  // The target lies below a regular file. The install fails as not writable, and the message names
  // the blocking path.
  auto outcome = m.install(true, (m.t / "a-file/Quellarc").string());
  EXPECT_EQ(outcome.code, kInstallNotWritable);
  EXPECT_NE(outcome.message.find("a-file"), std::string::npos);

  // A file that cannot be replaced (a folder in its place) stops before the program is touched.
  fs::remove(m.dir() / "quellarc.svg");
  fs::create_directories(m.dir() / "quellarc.svg/inside");
  std::ofstream(m.dir() / "orrelin", std::ios::trunc) << "old";
  outcome = m.install();
  EXPECT_EQ(outcome.code, kInstallNotWritable);
  // The old program content "old" survives, and the record still names the first install.
  EXPECT_EQ(read(m.dir() / "orrelin"), "old");
  auto record = read_install_record(m.env.config_home / "Quellarc/install.json").value();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->install_dir, m.dir().string());
  for (const auto& e : fs::directory_iterator(m.dir()))
    EXPECT_FALSE(e.path().filename().string().starts_with(".quellarc-new"));
}

TEST(InstallRun, ASecondInstallerIsTurnedAway) {
  Machine m;
  // The test holds the lock the installer uses, in the runtime folder. Closing the descriptor
  // releases it, so the later install succeeds.
  const int fd = ::open((m.t / "run/quellarc-installer.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  auto outcome = m.install();
  EXPECT_EQ(outcome.code, kInstallAborted);
  EXPECT_EQ(outcome.message, "Ein anderes Quellarc-Setup läuft gerade.");
  EXPECT_FALSE(fs::exists(m.dir()));
  ::close(fd);
  EXPECT_EQ(m.install().code, 0);
}

TEST(InstallRun, AProgramThatWillNotCloseAbortsBeforeAnythingIsWritten) {
  Machine m;
  // The child ignores SIGTERM and sleeps until it is killed, acting as a program that will not
  // close.
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGTERM, SIG_IGN);
    ::pause();
    ::_exit(0);
  }
  // The child shows up as the target folder's orrelin in the process tree the installer reads.
  const fs::path entry = m.t / "proc" / std::to_string(child);
  fs::create_directories(entry);
  fs::create_symlink(m.dir() / "orrelin", entry / "exe");
  // The third field of stat is the process state. S marks the process as alive; the Z written
  // later marks it as a zombie.
  std::ofstream(entry / "stat") << child << " (orrelin) S 1 2 3";
  ::usleep(100'000);
  // The 100 ms sleep before this lets the child set SIG_IGN first. Otherwise the SIGTERM would end
  // it and the install would go ahead.
  auto outcome = m.install();
  EXPECT_EQ(outcome.code, kInstallAborted);
  EXPECT_EQ(outcome.message, "Quellarc läuft noch und ließ sich nicht beenden.");
  EXPECT_FALSE(fs::exists(m.dir()));
  EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0);  // it got SIGTERM and ignored it
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // A zombie has shut down already and does not count.
  std::ofstream(entry / "stat", std::ios::trunc) << child << " (orrelin) Z 1 2 3";
  // With only a zombie left, no running program blocks the install.
  EXPECT_EQ(m.install().code, 0);
}

TEST(InstallRun, WhatFailsAfterTheFilesLandedIsAWarningNotAFailure) {
  // A program that cannot be started (no execute bit) for the restart.
  std::vector<ArchiveEntry> files = kFiles;
  // Clearing the execute bit makes the restart fail after the files are in place.
  files[0].executable = false;
  struct Case {
    const char* what;
    bool restart;
    std::function<void(Machine&)> spoil;
    const char* warning_start;
  };
  // Each spoil runs after the first install and damages what the second install must write or
  // read: a folder where the record file goes, or a record that is a JSON array instead of an
  // object.
  const Case cases[] = {
      {"restart", true, [](Machine&) {}, "Quellarc ließ sich nicht starten: "},
      {"record", false,
       [](Machine& m) {
         fs::remove(m.env.config_home / "Quellarc/install.json");
         fs::create_directories(m.env.config_home / "Quellarc/install.json/inside");
       },
       "Die Installation lässt sich nicht vermerken: "},
      {"record of another kind", false,
       [](Machine& m) { std::ofstream(m.env.config_home / "Quellarc/install.json", std::ios::trunc) << "[1, 2]"; },
       "Der bisherige Installationsvermerk war unlesbar und wurde ersetzt: "},
  };
  // Each case gets a fresh Machine, so one spoiled record cannot leak into the next case.
  for (const Case& c : cases) {
    Machine m;
    ASSERT_EQ(m.install().code, 0);
    c.spoil(m);
    InstallPlan plan;
    plan.dir = m.dir().string();
    plan.restart = c.restart;
    const InstallOutcome outcome = install_archive(files, plan, m.env);
    EXPECT_EQ(outcome.code, kInstallOk) << c.what << ": " << outcome.message;
    ASSERT_EQ(outcome.warnings.size(), 1u) << c.what;
    EXPECT_TRUE(outcome.warnings[0].starts_with(c.warning_start)) << outcome.warnings[0];
    EXPECT_EQ(read(m.dir() / "orrelin"), files[0].data) << c.what;
    EXPECT_TRUE(fs::exists(m.env.data_home / "applications/app.orrelin.tracker.desktop")) << c.what;
  }
}

TEST(InstallRun, NoDesktopEntryWhenTheDesktopFolderIsTheHomeFolder) {
  // "", "/" and "/." all name the home folder itself. Each must count as having no desktop.
  for (const char* suffix : {"", "/", "/."}) {
    Machine m;
    ASSERT_EQ(m.install().code, 0);  // an earlier install with a desktop
    ASSERT_TRUE(fs::exists(m.home / "Desktop/app.orrelin.tracker.desktop"));
    m.env.desktop_dir = m.home.string() + suffix;  // XDG_DESKTOP_DIR="$HOME": no desktop
    const InstallOutcome outcome = m.install();
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_TRUE(outcome.warnings.empty());
    EXPECT_FALSE(fs::exists(m.home / "app.orrelin.tracker.desktop")) << suffix;
    EXPECT_FALSE(fs::exists(m.home / "Desktop/app.orrelin.tracker.desktop")) << suffix;
    EXPECT_TRUE(fs::exists(m.env.data_home / "applications/app.orrelin.tracker.desktop"));
    auto record = read_install_record(m.env.config_home / "Quellarc/install.json").value();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->desktop_entry, std::nullopt);
    // The record names no desktop entry, yet recorded_desktop_entry stays true, so a later install
    // with a desktop folder writes one again.
    EXPECT_TRUE(recorded_desktop_entry(m.env));  // the wish stays for a desktop that comes later
  }
}

// A data home or desktop folder named in another encoding than UTF-8: the entries land there, the
// record stays readable JSON that names them, and uninstalling finds them again.
TEST(InstallRun, EntriesInFoldersWhoseNamesAreNoUtf8AreRecordedAndRemovedAgain) {
  struct Case {
    const char* what;
    const char* data_home;  // below the home folder
    const char* desktop;
  };
  const Case cases[] = {
      {"data home", "daten\xff", "Desktop"},
      {"desktop folder", ".local/share", "Schreibtisch\xfc"},
      {"both", "d\xe4ten/share", "B\xfcro/Desktop"},
  };
  for (const Case& c : cases) {
    Machine m;
    // The bytes \xff, \xfc and \xe4 alone are no UTF-8, yet the installer must use these folders
    // as given.
    m.env.data_home = m.home / c.data_home;
    m.env.desktop_dir = m.home / c.desktop;
    const InstallOutcome outcome = m.install();
    ASSERT_EQ(outcome.code, kInstallOk) << c.what << ": " << outcome.message;
    EXPECT_TRUE(outcome.warnings.empty()) << c.what << ": " << outcome.warnings.front();
    const fs::path menu = m.env.data_home / "applications/app.orrelin.tracker.desktop";
    const fs::path desktop = m.env.desktop_dir / "app.orrelin.tracker.desktop";
    ASSERT_TRUE(fs::exists(menu)) << c.what;
    ASSERT_TRUE(fs::exists(desktop)) << c.what;
    const std::string text = read(m.env.config_home / "Quellarc/install.json");
    // Parsing with exceptions off returns a discarded value on invalid text. The record must stay
    // valid JSON even though the paths it stores are no UTF-8.
    EXPECT_FALSE(nlohmann::json::parse(text, nullptr, false).is_discarded()) << text;
    auto record = read_install_record(m.env.config_home / "Quellarc/install.json").value();
    ASSERT_TRUE(record) << c.what;
    // The paths compare equal as byte strings, so the record gives back exactly the folder names
    // it was given.
    EXPECT_EQ(record->menu_entry, menu.string()) << c.what;
    EXPECT_EQ(record->desktop_entry, desktop.string()) << c.what;

    // Installed again without a desktop entry: the recorded one is found and goes.
    ASSERT_EQ(m.install(false).code, kInstallOk) << c.what;
    EXPECT_FALSE(fs::exists(desktop)) << c.what;
    ASSERT_EQ(m.install().code, kInstallOk) << c.what;
    ASSERT_EQ(uninstall(m.env).code, kInstallOk) << c.what;
    EXPECT_FALSE(fs::exists(menu)) << c.what;
    EXPECT_FALSE(fs::exists(desktop)) << c.what;
    EXPECT_FALSE(fs::exists(m.dir())) << c.what;
  }
}

// Whatever throws while the install runs ends it like a failed write before the new files are in
// place, and as one warning after: the stage report stands in for any step that throws there.
TEST(InstallRun, AnExceptionFailsTheInstallBeforeTheFilesLandedAndIsAWarningAfter) {
  struct Case {
    const char* stage;
    int code;
    const char* text_start;  // the message, or the one warning
  };
  const Case cases[] = {
      {"Dateien werden entpackt", kInstallNotWritable, "Die Installation ist fehlgeschlagen: "},
      {"Quellarc wird kopiert", kInstallNotWritable, "Die Installation ist fehlgeschlagen: "},
      {"Verknüpfungen werden angelegt", kInstallOk, "Die Installation ließ sich nicht ganz abschließen: "},
  };
  for (const Case& c : cases) {
    Machine m;
    ASSERT_EQ(m.install().code, 0);
    std::ofstream(m.dir() / "orrelin", std::ios::trunc) << "old";
    // The hook throws only at the named stage. The first two stages come before the new files are
    // in place, so the old "old" content must survive. At the third stage the new program is
    // already written.
    m.env.stage = [&c](const std::string& stage) {
      if (stage == c.stage) throw std::runtime_error("kaputt");
    };
    const InstallOutcome outcome = m.install();
    EXPECT_EQ(outcome.code, c.code) << c.stage;
    // For an install that succeeds, the text is the single warning; for a failed one it is the
    // message.
    const std::string text = c.code == 0 ? (outcome.warnings.empty() ? "" : outcome.warnings[0]) : outcome.message;
    EXPECT_EQ(text, std::string(c.text_start) + "kaputt") << c.stage;
    EXPECT_EQ(outcome.warnings.size(), c.code == 0 ? 1u : 0u) << c.stage;
    EXPECT_EQ(read(m.dir() / "orrelin"), c.code == 0 ? kFiles[0].data : "old") << c.stage;
    for (const auto& e : fs::directory_iterator(m.dir()))
      EXPECT_FALSE(e.path().filename().string().starts_with(".quellarc-new")) << c.stage;
    // The installers' lock was given back.
    m.env.stage = nullptr;
    // Succeeding here shows the throw did not keep the installer lock.
    EXPECT_EQ(m.install().code, kInstallOk) << c.stage;
  }
}
