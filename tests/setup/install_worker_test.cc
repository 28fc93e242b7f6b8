/*
 * Tests run_install, unpack_installer and remove_installer_folder with a shell script carried as
 * the installer bytes. FakeInstaller lets each test choose the script's exit code and whether it
 * creates the program file, and reads back the arguments and folder the script ran with. The tests
 * check how the folder reaches the installer, how each outcome becomes its message, that bad
 * folders are refused before anything is unpacked, and that each private unpack folder is gone
 * after success, failure or a write cut short.
 */
#include "setup/install_worker.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A missing file gives an empty string, since the failed stream yields no characters.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A stand-in for the carried installer: records its argv (NUL-separated) and its folder, puts
// the program into the target when told to, and ends with the code in the file "code".
struct FakeInstaller {
  // Holds the script's control files (code, create) and its records (argv, folder), as well as the
  // homes in env.
  TempDir t;
  std::string script;
  SetupEnv env;
  FakeInstaller() {
    const std::string d = t.path().string();
    // The script takes the folder from its /D= argument; with the file "create" present it makes
    // the file whose absence turns exit code 0 into an incomplete installation, as the outcome
    // test shows. "kill" makes it end by signal 9.
    script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + d +
             "/argv'\n"
             "dirname \"$0\" > '" +
             d +
             "/folder'\n"
             "code=$(cat '" +
             d +
             "/code')\n"
             "if [ \"$code\" = kill ]; then kill -9 $$; fi\n"
             "if [ -f '" +
             d +
             "/create' ]; then for a in \"$@\"; do case \"$a\" in /D=*) t=\"${a#/D=}\";; esac; done;"
             " : > \"$t/orrelin\"; fi\nexit $code\n";
    // Only tmp exists at first; the cache, data and config homes are left for the code under test
    // to create.
    fs::create_directories(t / "tmp");
    env.temp_dir = t / "tmp";
    env.cache_home = t / "cache";
    env.data_home = t / "data";
    env.config_home = t / "config";
    // Exit code 0 by default, so a test that sets none sees a success once the program file is
    // created.
    set_code("0");
  }
  void set_code(const std::string& code) { std::ofstream(t / "code", std::ios::trunc) << code; }
  std::span<const unsigned char> carried() const {
    return {reinterpret_cast<const unsigned char*>(script.data()), script.size()};
  }
  // Each argument ends with a NUL, so the last one is pushed too; a missing record gives no
  // arguments.
  std::vector<std::string> argv() const {
    std::vector<std::string> out;
    const std::string all = read(t / "argv");
    std::size_t start = 0;
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i] == '\0') out.push_back(all.substr(start, i - start)), start = i + 1;
    return out;
  }
  auto install(const std::string& dir, bool desktop) { return run_install(dir, desktop, carried(), env); }
};

}  // namespace

TEST(InstallWorker, PassesTheFolderLastAndVerbatimAsOneArgument) {
  FakeInstaller f;
  std::ofstream(f.t / "create");
  const std::string dir = (f.t / "Meine Spiele/Quellarc").string();
  // Spaces and tabs around the folder are trimmed, the inner space stays inside one argument, and
  // "/D=" comes last; without the desktop choice "/NS" goes before it.
  ASSERT_TRUE(f.install("  " + dir + " \t", true));
  EXPECT_EQ(f.argv(), (std::vector<std::string>{"/S", "/D=" + dir}));
  ASSERT_TRUE(f.install(dir, false));
  EXPECT_EQ(f.argv(), (std::vector<std::string>{"/S", "/NS", "/D=" + dir}));
  // The installer ran from a private folder that is gone afterwards.
  const fs::path folder = read(f.t / "folder").substr(0, read(f.t / "folder").size() - 1);
  EXPECT_TRUE(folder.filename().string().starts_with("Quellarc-Setup-")) << folder;
  EXPECT_EQ(folder.parent_path(), f.t / "tmp");
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::is_empty(f.t / "tmp"));
}

TEST(InstallWorker, TurnsEachOutcomeIntoItsMessage) {
  FakeInstaller f;
  const std::string dir = (f.t / "Quellarc").string();
  struct Case {
    std::string code;
    bool creates;
    std::string message;
  };
  // Exit 0 without the program file counts as incomplete, 2 as a cancel, other codes are named;
  // death by signal 9 shows as 137, that is 128 + 9.
  const Case cases[] = {
      {"0", false, "Die Installation wurde nicht vollständig abgeschlossen."},
      {"2", true, "Die Installation wurde abgebrochen. Läuft Quellarc noch? Dann bitte beenden und erneut versuchen."},
      {"1", true, "Die Installation ist fehlgeschlagen (Code 1)."},
      {"3", true, "Die Installation ist fehlgeschlagen (Code 3)."},
      {"4", true, "Die Installation ist fehlgeschlagen (Code 4)."},
      {"kill", true, "Die Installation ist fehlgeschlagen (Code 137)."},
  };
  for (const auto& c : cases) {
    f.set_code(c.code);
    fs::remove(f.t / "create");
    // Removing the program file between cases keeps one case's file from making the next count as
    // complete.
    fs::remove(dir + "/orrelin");
    if (c.creates) std::ofstream(f.t / "create");
    auto done = f.install(dir, true);
    ASSERT_FALSE(done) << c.code;
    EXPECT_EQ(done.error().text, c.message);
    EXPECT_TRUE(fs::is_empty(f.t / "tmp")) << c.code;
  }
  f.set_code("0");
  std::ofstream(f.t / "create");
  EXPECT_TRUE(f.install(dir, true));
}

TEST(InstallWorker, RefusesBadFoldersBeforeWritingTheInstaller) {
  FakeInstaller f;
  // A name that is no UTF-8 would fail in the installer; it is refused here, where the page says why.
  for (const std::string dir :
       {"", "Quellarc", "~/Quellarc", "/x/a\"b", "/x/a\"", "/x/new\nline", "   ", "/x/\xff\xfe"}) {
    auto done = f.install(dir, true);
    ASSERT_FALSE(done) << dir;
    EXPECT_EQ(done.error().text, kFullPathMessage);
    EXPECT_NE(done.error().text.find("Ordner"), std::string::npos);  // the page returns to its first screen
  }
  std::ofstream(f.t / "file") << "x";
  // A parent that is a plain file is refused as not writable; no argv record means the script
  // never ran.
  auto done = f.install((f.t / "file/Quellarc").string(), true);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text, kNotWritableMessage);
  EXPECT_FALSE(fs::exists(f.t / "argv"));
  EXPECT_TRUE(fs::is_empty(f.t / "tmp"));
}

TEST(InstallWorker, UnpacksIntoFreshPrivateFoldersAndRemovesOnlyThose) {
  FakeInstaller f;
  auto a = unpack_installer(f.carried(), f.env);
  auto b = unpack_installer(f.carried(), f.env);
  ASSERT_TRUE(a && b);
  // Each unpack gets its own folder, and mode 0700 keeps it to the owner.
  EXPECT_NE(a->file.parent_path(), b->file.parent_path());
  EXPECT_EQ(a->file.filename(), "Quellarc_0.1.0_x64-setup");
  EXPECT_EQ(read(a->file), f.script);
  struct stat st {};
  ASSERT_EQ(::stat(a->file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  remove_installer_folder(a->file);
  EXPECT_FALSE(fs::exists(a->file.parent_path()));
  // A path outside such a folder removes nothing.
  fs::create_directories(f.t / "other");
  // A path whose folder is no unpack folder leaves that folder in place.
  remove_installer_folder(f.t / "other/x");
  EXPECT_TRUE(fs::exists(f.t / "other"));

  // A temporary folder that cannot hold programs sends the installer below the cache folder.
  f.env.temp_dir = f.t / "missing";
  auto cached = unpack_installer(f.carried(), f.env);
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->file.parent_path().parent_path(), f.t / "cache/Quellarc");
  remove_installer_folder(cached->file);

  std::ofstream(f.t / "plain-file") << "x";
  // With cache_home a plain file, creating the folder fails with ENOTDIR, error 20 on Linux.
  f.env.cache_home = f.t / "plain-file";
  auto failed = unpack_installer(f.carried(), f.env);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().text.starts_with("Temporärer Ordner konnte nicht angelegt werden: "))
      << failed.error().text;
  EXPECT_NE(failed.error().text.find("(os error 20)"), std::string::npos) << failed.error().text;
}

TEST(InstallWorker, AFailedWriteLeavesNeitherAPartialInstallerNorItsFolder) {
  FakeInstaller f;
  const std::string big(64 * 1024, 'x');
  const std::span<const unsigned char> carried(reinterpret_cast<const unsigned char*>(big.data()), big.size());
  // A child whose files may not grow beyond 4 KiB: the write fails part-way, as on a full disk.
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto written = unpack_installer(carried, f.env);
    const bool as_expected = !written &&
                             written.error().text.starts_with("Installationsdateien konnten nicht entpackt werden: ") &&
                             written.error().text.find("(os error 27)") != std::string::npos;
    ::_exit(as_expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The partly written file and its folder were both removed.
  EXPECT_TRUE(fs::is_empty(f.t / "tmp"));
}
