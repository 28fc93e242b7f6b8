// WebKit's sandbox around the web processes: whether it can run here, and that a sandboxed page
// reads media only from the folders it was given.
#include "host/gtk/web_sandbox.h"

#include "host/gtk/host_fixture.h"
#include "support/temp_dir.h"

namespace {

using namespace host_test;
namespace fs = std::filesystem;

// Half a second of silence: 8 kHz, 8 bit, mono.
std::string silent_wav() {
  const std::uint32_t samples = 4000;
  std::string wav;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) wav += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  auto u16 = [&](std::uint16_t v) {
    for (int i = 0; i < 2; ++i) wav += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  wav += "RIFF";
  u32(36 + samples);
  wav += "WAVEfmt ";
  u32(16);
  u16(1);     // PCM
  u16(1);     // mono
  u32(8000);  // samples per second
  u32(8000);  // bytes per second
  u16(1);     // block size
  u16(8);     // bits per sample
  wav += "data";
  u32(samples);
  wav += std::string(samples, static_cast<char>(128));
  return wav;
}

std::string file_url(const fs::path& path) {
  gchar* url = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = url ? url : "";
  g_free(url);
  return out;
}

// What the page's media element makes of `url`: "geladen", "Fehler <code>" or "wartet".
std::string media_script(const std::string& url) {
  return "const a = document.createElement('audio');\n"
         "a.preload = 'auto';\n"
         "return await new Promise((resolve) => {\n"
         "  a.onloadedmetadata = () => resolve('geladen');\n"
         "  a.onerror = () => resolve('Fehler ' + (a.error ? a.error.code : '?'));\n"
         "  setTimeout(() => resolve('wartet'), 8000);\n"
         "  a.src = '" +
         url +
         "';\n"
         "});";
}

class WebSandboxTest : public HostTest {};

TEST_F(WebSandboxTest, ASandboxedPageReadsMediaOnlyFromTheGivenFolders) {
  if (auto why = web_sandbox_unavailable()) GTEST_SKIP() << "no sandbox on this machine: " << *why;
  TempDir dir;
  write_file(dir / "Clips" / "ton.wav", silent_wav());
  write_file(dir / "Privat" / "ton.wav", silent_wav());
  sandbox_ = {true, {dir / "Clips"}};
  start();
  WebKitWebView* view = open("main");
  EXPECT_EQ(js(view, media_script(file_url(dir / "Clips" / "ton.wav"))), R"("geladen")");
  EXPECT_EQ(js(view, media_script(file_url(dir / "Privat" / "ton.wav"))), R"("Fehler 4")");
}

TEST(WebSandboxProbe, SaysWhyTheSandboxCannotRun) {
  TempDir dir;
  const fs::path refusing = dir / "bwrap";
  write_file(refusing, "#!/bin/sh\necho 'bwrap: No permissions to create new namespace' >&2\nexit 1\n");
  fs::permissions(refusing, fs::perms::owner_all);
  const fs::path silent = dir / "bwrap-silent";
  write_file(silent, "#!/bin/sh\nexit 3\n");
  fs::permissions(silent, fs::perms::owner_all);
  const fs::path proxy = "/bin/true";

  struct Case {
    fs::path bwrap, proxy;
    std::string why;
  };
  const std::vector<Case> cases = {
      {refusing, proxy, "bwrap kann hier keine Sandbox bauen: bwrap: No permissions to create new namespace"},
      {silent, proxy, "bwrap kann hier keine Sandbox bauen: exit code: 3"},
      {dir / "fehlt", proxy, (dir / "fehlt").string() + " fehlt (Paket bubblewrap)"},
      {refusing, dir / "fehlt", (dir / "fehlt").string() + " fehlt (Paket xdg-dbus-proxy)"},
  };
  for (const auto& c : cases) EXPECT_EQ(web_sandbox_unavailable(c.bwrap, c.proxy), c.why) << c.bwrap;

  ScopedEnv off("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1");
  EXPECT_EQ(web_sandbox_unavailable("/bin/true", proxy), "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 ist gesetzt");
}

// A folder missing now is not in the sandbox either: the log names it as readable only if it is.
TEST(WebSandboxFolders, OnlyExistingAbsoluteFoldersWebKitTakesOnceEach) {
  TempDir dir;
  fs::create_directories(dir / "echt");
  fs::create_directories(dir / "b");
  fs::create_directory_symlink(dir / "echt", dir / "link");
  write_file(dir / "datei", "");
  const std::vector<fs::path> given = {
      "relativ/clips", "/",       "/proc/self", "/sys/x",      "/dev/shm",
      dir / "a/../b/", dir / "b", dir / "link", dir / "fehlt", dir / "datei",
  };
  const std::vector<fs::path> expected = {dir / "b", dir / "link", dir / "echt"};
  EXPECT_EQ(sandbox_read_folders(given), expected);
}

}  // namespace
