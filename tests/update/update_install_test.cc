// The installation against a loopback HTTPS server: progress, verification, the private
// folder, the installer's command line, the orderly shutdown and the way back when the
// installer cannot start.
#include "update/update_install.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "base/log.h"
#include "support/tracker_fakes.h"
#include "update/installer_launch.h"
#include "update/private_installer.h"
#include "update/update_check.h"
#include "updater_fixture.h"

namespace {

using nlohmann::ordered_json;

// Fixture that publishes signed installers on the loopback server and runs the real check, so
// install_update finds a pending offer.
class UpdateInstall : public UpdaterFixture {
 public:
  TrackerFixture tracking;
  UpdateInstall() { app.states().manage(tracking.state); }

  // Publishes 0.2.0 with these bytes, optionally chunked, so no Content-Length is sent. It then
  // checks, so the updater holds the offer. The ASSERTs here only leave this helper.
  void offer(const std::string& bytes, bool chunked = false) {
    publish_bytes("0.2.0", bytes, {}, chunked);
    auto checked = run_update_check(app, updater());
    ASSERT_TRUE(checked) << checked.error().text;
    ASSERT_TRUE(checked->fields.available);
  }
  // A script that records its argv into `record`, padded with a 20,000-character comment line. The
  // padding makes the download large enough for several progress events.
  std::string installer_bytes() { return recording_script(record) + "# " + std::string(20'000, 'x') + "\n"; }
  std::vector<ordered_json> progress() { return events("update-progress"); }
  // lstat does not follow a symlink. The mask keeps only permission bits, e.g. st_mode 040700
  // gives 0700.
  mode_t mode_of(const std::filesystem::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
  }
};

TEST_F(UpdateInstall, AGoodSignatureStartsTheInstallerAfterTheOrderlyShutdownAndExitsWithZero) {
  TempLog log;
  const std::string bytes = installer_bytes();
  offer(bytes);
  // Index of the first event produced by the install itself.
  const size_t events_before = event_count();

  auto installed = install_update(app, updater());
  ASSERT_TRUE(installed) << installed.error().text;

  // The installer ran from a private folder with exactly these arguments.
  auto argv = installer_argv();
  // argv[0] is the installer path, followed by 6 arguments. The recorded file is printed on
  // failure.
  ASSERT_EQ(argv.size(), 7u) << read_file(record);
  const std::filesystem::path installer = argv[0];
  EXPECT_EQ(installer.filename(), "Quellarc_0.2.0_x64-setup");
  // The private folder sits directly in the fixture's temporary base and is named with the
  // quellarc-update- prefix.
  EXPECT_EQ(installer.parent_path().parent_path(), tmp);
  EXPECT_TRUE(installer.parent_path().filename().string().starts_with("quellarc-update-"));
  // The installer flags come first, then the program's own arguments. "zwei Wörter" must stay one
  // entry despite its space.
  EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end()),
            (std::vector<std::string>{"/S", "/UPDATE", "/R", "/ARGS", "--autostart", "zwei Wörter"}));
  // Both the folder and the installer are owner-only, at mode 0700.
  EXPECT_EQ(mode_of(installer.parent_path()), 0700u);
  EXPECT_EQ(mode_of(installer), 0700u);
  EXPECT_EQ(read_file(installer), bytes);

  // The program ends through its shutdown routine with exit code 0.
  EXPECT_EQ(app.exit_code(), 0);
  EXPECT_TRUE(tracking.state->closing);
  const std::string text = log.text();
  // The log must show the download, then the shutdown hook, then the final "Beendet" line, in that
  // order.
  const size_t download = text.find("INFO  Lade Update 0.2.0 herunter");
  const size_t hook = text.find("INFO  Update wird installiert, Quellarc beendet sich");
  const size_t ended = text.find("INFO  Beendet\n");
  ASSERT_NE(download, std::string::npos) << text;
  ASSERT_NE(hook, std::string::npos) << text;
  ASSERT_NE(ended, std::string::npos) << text;
  EXPECT_LT(download, hook);
  EXPECT_LT(hook, ended);

  // "installing" went out before the download; the progress grew piece by piece to the
  // announced size and ended with the fixed closing event.
  const auto all = app.events();
  ASSERT_GT(all.size(), events_before);
  // The first new event is a status with installing true, sent before any progress.
  EXPECT_EQ(all[events_before].first, "update-status");
  EXPECT_TRUE(all[events_before].second["installing"]);
  auto p = progress();
  ASSERT_GE(p.size(), 3u);
  uint64_t last = 0;
  // Every progress event but the last carries the full total and done false, and downloaded grows
  // strictly. The last of them must equal the file size.
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    EXPECT_EQ(p[i]["total"], bytes.size());
    EXPECT_FALSE(p[i]["done"]);
    EXPECT_GT(p[i]["downloaded"].get<uint64_t>(), last);
    last = p[i]["downloaded"];
  }
  EXPECT_EQ(last, bytes.size());
  // The closing event has this fixed shape regardless of size.
  EXPECT_EQ(p.back().dump(), R"({"downloaded":0,"total":null,"done":true})");
  // The last request the server saw is the installer download itself.
  EXPECT_EQ(server.requests().back(), "GET /releases/0.2.0/setup application/octet-stream");
}

// Chunked delivery sends no length, so every non-final event has a null total.
TEST_F(UpdateInstall, WithoutContentLengthTheTotalIsNull) {
  offer(installer_bytes(), true);
  ASSERT_TRUE(install_update(app, updater()));
  auto p = progress();
  ASSERT_GE(p.size(), 2u);
  for (size_t i = 0; i + 1 < p.size(); ++i) EXPECT_TRUE(p[i]["total"].is_null()) << p[i].dump();
  EXPECT_EQ(p.back().dump(), R"({"downloaded":0,"total":null,"done":true})");
  EXPECT_FALSE(installer_argv().empty());
}

// Each case tampers after a good offer, so only the verification of the downloaded file can catch
// it.
TEST_F(UpdateInstall, AFileThatDoesNotMatchItsSignatureIsNeverRun) {
  const std::string good = installer_bytes();
  MinisignKeys other = make_minisign_keys(dir, "other");
  struct Case {
    const char* what;
    std::function<void(UpdateInstall&)> tamper;  // after the check offered the good file
  };
  const Case cases[] = {
      {"flipped byte",
       [&](UpdateInstall& t) {
         std::string bad = good;
         // Flips the lowest bit of the middle byte and keeps the length unchanged.
         bad[bad.size() / 2] ^= 1;
         t.server.serve("/releases/0.2.0/setup", bad);
       }},
      {"truncated file",
       [&](UpdateInstall& t) { t.server.serve("/releases/0.2.0/setup", good.substr(0, good.size() - 7)); }},
      {"signed with another key",
       [&](UpdateInstall& t) {
         // A valid signature, but from a key the updater does not hold. The manifest is served
         // again and checked again, so the offer carries this signature.
         write_file(t.dir / "other-setup", good);
         const std::string sig = minisign_sign(other, t.dir / "other-setup");
         t.serve_manifest(manifest("0.2.0", t.server.url("/releases/0.2.0/setup"), sig));
         ASSERT_TRUE(run_update_check(t.app, t.updater()));
       }},
  };
  // The cases share one fixture. Each starts with a fresh log and a new offer, so anything a case
  // left on disk would fail the next check.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempLog log;
    offer(good);
    c.tamper(*this);
    const size_t before = event_count();
    auto installed = install_update(app, updater());
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().text, kUpdateSignatureText);
    // The internal reason is logged once as a warning, while the user only sees
    // kUpdateSignatureText.
    EXPECT_EQ(log.count("WARN  Update fehlgeschlagen: update signature rejected: "), 1) << log.text();

    // Nothing ran, nothing stopped, nothing stays on disk; the update can be tried again.
    EXPECT_FALSE(std::filesystem::exists(record));
    EXPECT_EQ(app.exit_code(), std::nullopt);
    EXPECT_FALSE(tracking.state->closing);
    EXPECT_TRUE(tmp_entries().empty());
    // The status after the failure still offers 0.2.0 and is no longer installing, so the install
    // can be retried.
    const auto last = events("update-status").back();
    EXPECT_EQ(last["lastError"], kUpdateSignatureText);
    EXPECT_FALSE(last["installing"]);
    EXPECT_EQ(last["available"]["version"], "0.2.0");
    EXPECT_FALSE(updater().busy);
    EXPECT_GT(event_count(), before);
    // A failed install still ends with a done progress event.
    EXPECT_EQ(progress().back()["done"], true);
  }
}

// A 404 answer gives the user kUpdateServerText and produces no progress event at all.
TEST_F(UpdateInstall, ADownloadAnswered404ShowsTheServerText) {
  offer(installer_bytes());
  server.serve_status("/releases/0.2.0/setup", 404, "weg");
  const size_t progress_before = progress().size();
  auto installed = install_update(app, updater());
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().text, kUpdateServerText);
  EXPECT_EQ(progress().size(), progress_before);  // an error page is no download
  EXPECT_TRUE(tmp_entries().empty());
}

TEST_F(UpdateInstall, AnInstallerLargerThanTheLimitIsRefusedAndLeavesNothing) {
  HttpsRoute announced;  // 3 GiB by its Content-Length
  // 3ull << 30 is 3,221,225,472 bytes, announced up front and above the default limit. The growing
  // route sends 4 << 20 = 4,194,304 bytes without a length, against a limit of 1 << 20 =
  // 1,048,576.
  announced.generated = 3ull << 30;
  HttpsRoute growing;  // no Content-Length, past the limit while it arrives
  growing.generated = 4 << 20;
  growing.chunked = true;
  struct Case {
    const char* what;
    HttpsRoute route;
    std::uint64_t limit;
  };
  const Case cases[] = {{"announced", announced, UpdaterConfig{}.max_installer_bytes}, {"growing", growing, 1 << 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempLog log;
    offer(installer_bytes());
    server.route("/releases/0.2.0/setup", c.route);
    UpdaterConfig cfg = config();
    cfg.max_installer_bytes = c.limit;
    // A separate Updater carries the changed limit. It takes over the fixture updater's pending
    // offer so it can install it.
    Updater u(cfg);
    {
      // The fixture's mutex is taken first, then u's, and both are held while the offer is copied.
      MutexLock lock(updater().pending_mutex);
      MutexLock lock2(u.pending_mutex);
      u.pending = updater().pending;
    }
    const size_t progress_before = progress().size();
    const std::uint64_t sent_before = server.body_bytes_sent();

    auto installed = install_update(app, u);
    ASSERT_FALSE(installed);
    // The error names the download URL and the limit in effect.
    EXPECT_EQ(installed.error().text, fmt::format("Update fehlgeschlagen: the answer of {} is larger than {} bytes",
                                                  server.url("/releases/0.2.0/setup"), c.limit));
    const auto p = progress();
    if (c.route.chunked) {
      // No progress event ever reports more than the limit.
      for (size_t i = progress_before; i < p.size(); ++i) EXPECT_LE(p[i]["downloaded"].get<std::uint64_t>(), c.limit);
    } else {
      // Refused on its announcement: not a byte of it was taken, and little was ever sent.
      EXPECT_EQ(p.size(), progress_before);
      // 64u << 20 is 67,108,864. Far less than the announced 3 GiB left the server.
      EXPECT_LT(server.body_bytes_sent() - sent_before, 64u << 20);
    }
    EXPECT_TRUE(tmp_entries().empty());
    EXPECT_FALSE(std::filesystem::exists(record));
    EXPECT_EQ(app.exit_code(), std::nullopt);
    // busy is cleared again after the refusal.
    EXPECT_FALSE(u.busy);
  }
}

TEST_F(UpdateInstall, RefusedWithoutAnOfferAndWhileBusy) {
  EXPECT_EQ(install_update(app, updater()).error().text, kNoUpdateText);
  EXPECT_EQ(event_count(), 0u);

  offer(installer_bytes());
  const size_t before = event_count();
  // With busy forced on, install is refused with kUpdateBusyText and sends nothing.
  // status.installing is read under its mutex and stays false.
  updater().busy = true;
  EXPECT_EQ(install_update(app, updater()).error().text, kUpdateBusyText);
  EXPECT_EQ(event_count(), before);
  MutexLock lock(updater().status_mutex);
  EXPECT_FALSE(updater().status.installing);
}

// The interpreter does not exist and self_exe points to a missing file. Both starts fail and are
// each logged once as ERROR. The exit code is 1 and no folder is left.
TEST_F(UpdateInstall, WhenTheRestartFailsTooTheProgramEnds) {
  TempLog log;
  offer("#!/nonexistent/interpreter\n");
  UpdaterConfig cfg = config();
  cfg.self_exe = dir / "missing-program";
  Updater u(cfg);
  {
    MutexLock lock(updater().pending_mutex);
    MutexLock lock2(u.pending_mutex);
    u.pending = updater().pending;
  }
  auto installed = install_update(app, u);
  ASSERT_FALSE(installed);
  EXPECT_TRUE(installed.error().text.starts_with("Update fehlgeschlagen: could not start ")) << installed.error().text;
  EXPECT_EQ(app.exit_code(), 1);
  EXPECT_EQ(log.count("ERROR Installationsprogramm konnte nicht gestartet werden: "), 1) << log.text();
  EXPECT_EQ(log.count("ERROR Neustart fehlgeschlagen: could not start "), 1) << log.text();
  EXPECT_TRUE(tmp_entries().empty());
}

// In a child process, since a successful restart replaces the process.
TEST_F(UpdateInstall, WhenTheInstallerCannotStartAfterTheShutdownTheProgramStartsItselfAgain) {
  offer("#!/nonexistent/interpreter\n");
  const auto restarted = dir / "restart-argv.txt";
  // The fake program records its own argv into restart-argv.txt. owner_all makes it executable.
  const auto fake_self = dir / "orrelin";
  write_file(fake_self, recording_script(restarted));
  std::filesystem::permissions(fake_self, std::filesystem::perms::owner_all);
  UpdaterConfig cfg = config();
  cfg.self_exe = fake_self;
  auto u = std::make_shared<Updater>(cfg);
  {
    MutexLock lock(updater().pending_mutex);
    MutexLock lock2(u->pending_mutex);
    u->pending = updater().pending;
  }
  const auto child_log = dir / "child.log";

  // Only the child runs the install. The parent waits for it and inspects the files it wrote.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child logs into its own file, which the parent reads after the child has exited.
    log_install(child_log);
    FakeApp child_app;
    child_app.states().manage(tracking.state);
    (void)install_update(child_app, *u);
    ::_exit(42);  // only when the restart did not replace the process
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Exit status 0 rather than 42 shows the child was replaced by the restarted script.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(child_log);
  std::istringstream in(read_file(restarted));
  std::vector<std::string> argv;
  for (std::string line; std::getline(in, line);) argv.push_back(line);
  // The restart uses self_exe and the program's arguments, without any installer flags.
  EXPECT_EQ(argv, (std::vector<std::string>{fake_self.string(), "--autostart", "zwei Wörter"}));
  const std::string text = read_file(child_log);
  EXPECT_NE(text.find("INFO  Update wird installiert, Quellarc beendet sich"), std::string::npos) << text;
  EXPECT_NE(text.find("ERROR Installationsprogramm konnte nicht gestartet werden: could not start "), std::string::npos)
      << text;
  EXPECT_TRUE(tmp_entries().empty());
}

// Writes `bytes` in two pieces as a finished installer.
AppResult<PrivateInstaller> write_private_installer(std::span<const std::uint8_t> bytes, std::string_view name,
                                                    const std::vector<std::filesystem::path>& bases) {
  // Creates the writer for `name` in the first usable base with the expected size. It appends two
  // halves split at size/2: 10 bytes go as 5 + 5, and 1 byte as an empty span followed by 1.
  // finish then yields the PrivateInstaller.
  auto writer = InstallerWriter::create(name, bases, bytes.size());
  if (!writer) return std::unexpected(writer.error());
  if (auto ok = writer->append(bytes.first(bytes.size() / 2)); !ok) return std::unexpected(ok.error());
  if (auto ok = writer->append(bytes.subspan(bytes.size() / 2)); !ok) return std::unexpected(ok.error());
  return writer->finish();
}

TEST(PrivateInstaller, WritesIntoANewFolderOfItsOwnAndFallsBackToTheNextBase) {
  TempDir dir;
  // A regular file cannot hold a folder, so the writer must fall back to dir/base.
  write_file(dir / "not-a-folder", "");
  const std::vector<std::uint8_t> bytes = {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'};
  auto first = write_private_installer(bytes, "Quellarc_1.0.0_x64-setup", {dir / "not-a-folder", dir / "base"});
  ASSERT_TRUE(first) << first.error().text;
  auto second = write_private_installer(bytes, "Quellarc_1.0.0_x64-setup", {dir / "base"});
  ASSERT_TRUE(second) << second.error().text;
  // Every call creates its own folder, even for the same name and base.
  EXPECT_NE(first->folder, second->folder);
  EXPECT_EQ(first->folder.parent_path(), dir / "base");
  EXPECT_EQ(read_file(first->file), "#!/bin/sh\n");
  // The finished installer is executable.
  EXPECT_EQ(::access(first->file.c_str(), X_OK), 0);

  // Removing one installer takes its whole folder and leaves the other untouched.
  remove_private_installer(*first);
  EXPECT_FALSE(std::filesystem::exists(first->folder));
  EXPECT_TRUE(std::filesystem::exists(second->file));

  // With the only base unusable, the error starts with this text. A name containing "../" is
  // refused as well.
  auto none = write_private_installer(bytes, "x", {dir / "not-a-folder"});
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().text.starts_with("could not create a private folder in")) << none.error().text;
  EXPECT_FALSE(write_private_installer(bytes, "../escape", {dir / "base"}));
}

TEST(PrivateInstaller, WhatEarlierUpdatesLeftGoesAndNothingElse) {
  namespace fs = std::filesystem;
  TempDir dir;
  const fs::path base = dir / "base";
  const std::vector<std::uint8_t> bytes = {'x'};
  auto started = write_private_installer(bytes, "Quellarc_1.0.0_x64-setup", {base});
  ASSERT_TRUE(started) << started.error().text;
  auto second = write_private_installer(bytes, "Quellarc_1.1.0_x64-setup", {base});
  ASSERT_TRUE(second) << second.error().text;
  // The runs that made them have ended: nobody holds them any more.
  started->lock = {};
  second->lock = {};
  // A leftover with a link in it: the link goes, what it names stays.
  write_file(dir / "mine.txt", "mine");
  // The link's target lies outside the leftover folder and must survive the cleanup.
  fs::create_symlink(dir / "mine.txt", second->folder / "link");

  struct Kept {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  // Each entry resembles a leftover but breaks one rule by name, type or link. Cleanup must keep
  // them all.
  const Kept kept[] = {
      {"quellarc-update-abc", [](const fs::path& p) { fs::create_directories(p); }},     // not mkdtemp's name
      {"quellarc-update-ab.c_1", [](const fs::path& p) { fs::create_directories(p); }},  // nor this
      {"Quellarc-Setup-abcdef", [](const fs::path& p) { fs::create_directories(p); }},   // another program's
      {"quellarc-update-file01", [](const fs::path& p) { write_file(p, "a file"); }},    // not a folder
      {"quellarc-update-link01", [&](const fs::path& p) { fs::create_directory_symlink(dir / "outside", p); }},
      {"quellarc-update-deep01", [](const fs::path& p) { fs::create_directories(p / "inner"); }},
  };
  fs::create_directories(dir / "outside");
  write_file(dir / "outside/keep.txt", "keep");
  for (const Kept& k : kept) k.make(base / k.name);
  // Only root can chown. A folder owned by uid 4242 must then stay with its contents.
  const bool root = ::geteuid() == 0;
  if (root) {
    fs::create_directories(base / "quellarc-update-other1");
    write_file(base / "quellarc-update-other1/setup", "theirs");
    ASSERT_EQ(::chown((base / "quellarc-update-other1").c_str(), 4242, 4242), 0);
  }

  // A base that does not exist is passed over, and the cleanup goes on with the next one.
  remove_update_leftovers({dir / "missing", base});
  EXPECT_FALSE(fs::exists(started->folder));
  // symlink_status checks that the folder entry itself is gone, not whatever it might point to.
  EXPECT_FALSE(fs::exists(fs::symlink_status(second->folder)));
  EXPECT_EQ(read_file(dir / "mine.txt"), "mine");
  for (const Kept& k : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(base / k.name))) << k.name;
  EXPECT_EQ(read_file(dir / "outside/keep.txt"), "keep");
  EXPECT_TRUE(fs::is_directory(base / "quellarc-update-deep01/inner"));
  if (root) {
    EXPECT_EQ(read_file(base / "quellarc-update-other1/setup"), "theirs");
  }
}

// A second instance (another data folder, the same temporary folder) clears the leftovers while
// this one downloads, checks a download or has started the installer: none of those folders goes
// until the installer that runs from it has ended.
TEST(PrivateInstaller, AFolderInUseStaysUntilTheInstallerStartedFromItHasEnded) {
  namespace fs = std::filesystem;
  TempDir dir;
  const fs::path base = dir / "base";
  // No size is given here. The writer is left open, as an ongoing download.
  auto downloading = InstallerWriter::create("Quellarc_1.2.0_x64-setup", {base});
  ASSERT_TRUE(downloading) << downloading.error().text;
  ASSERT_TRUE(downloading->append(std::vector<std::uint8_t>{'x'}));
  // The installer runs until told to end.
  const std::string script = "#!/bin/sh\nwhile [ ! -e '" + (dir / "go").string() + "' ]; do sleep 0.05; done\n";
  const std::vector<std::uint8_t> bytes(script.begin(), script.end());
  auto verifying = write_private_installer(bytes, "Quellarc_1.1.0_x64-setup", {base});
  ASSERT_TRUE(verifying) << verifying.error().text;
  auto started = write_private_installer(bytes, "Quellarc_1.0.0_x64-setup", {base});
  ASSERT_TRUE(started) << started.error().text;
  // The installer is started with the folder's lock, and the program's own handle is cleared next.
  auto installer = start_installer(started->file, {}, started->lock);
  ASSERT_TRUE(installer) << installer.error().text;
  started->lock = {};  // the program that started it has ended
  // An unlocked folder from an earlier run, which is the only one this cleanup may remove.
  fs::create_directories(base / "quellarc-update-Ended1");
  write_file(base / "quellarc-update-Ended1/Quellarc_0.9.0_x64-setup", "old");

  remove_update_leftovers({base});
  EXPECT_FALSE(fs::exists(base / "quellarc-update-Ended1"));
  EXPECT_EQ(read_file(verifying->file), script);
  EXPECT_EQ(read_file(started->file), script);
  // The open writer still finishes after the cleanup, with its content intact.
  auto downloaded = downloading->finish();
  ASSERT_TRUE(downloaded) << downloaded.error().text;
  EXPECT_EQ(read_file(downloaded->file), "x");

  // Creating "go" ends the installer, and waitpid reaps it. The second cleanup removes only its
  // folder, because verifying still holds its lock and downloaded was never released.
  write_file(dir / "go", "");
  int status = 0;
  ASSERT_EQ(::waitpid(*installer, &status, 0), *installer);
  remove_update_leftovers({base});
  EXPECT_FALSE(fs::exists(started->folder));
  EXPECT_TRUE(fs::exists(verifying->file));
  EXPECT_TRUE(fs::exists(downloaded->file));
}

TEST(PrivateInstaller, AnUnfinishedOneIsRemovedAndABaseWithoutRoomIsPassedOver) {
  TempDir dir;
  {
    // Destroying the writer without finish removes both its folder and its file.
    auto writer = InstallerWriter::create("setup", {dir / "base"});
    ASSERT_TRUE(writer) << writer.error().text;
    const std::vector<std::uint8_t> part(1000, 'x');
    ASSERT_TRUE(writer->append(part));
    // The count of 2 is the writer's own folder plus the partly written file.
    EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(dir / "base"), {}), 2);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir / "base"));

  // More than any disk holds: the first base cannot reserve it, nor can the second.
  auto none = InstallerWriter::create("setup", {dir / "base", dir / "other"}, 1ull << 62);
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().text.find("could not make room for"), std::string::npos) << none.error().text;
  EXPECT_TRUE(std::filesystem::is_empty(dir / "base"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "other"));
}

}  // namespace
