// WebKit's sandbox around the web processes: whether it can run here, and that a sandboxed page
// reads media only from the folders it was given.
#include "host/gtk/web_sandbox.h"

#include <algorithm>

#include "app/player_folders.h"
#include "host/gtk/web_context.h"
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

class WebSandboxTest : public HostTest {
 protected:
  // A host whose sandbox reads `dir`/Clips; `dir`/Neu exists beside it, not yet readable.
  void start_reading_clips(const TempDir& dir) {
    fs::create_directories(dir / "Clips");
    fs::create_directories(dir / "Neu");
    sandbox_ = {true, {dir / "Clips"}};
    start();
  }
};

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

// WebKit fixes a context's sandbox once its first web process runs. A folder opened later moves
// the main window's page into a new context whose sandbox holds it too, on the page it showed; the
// window stays, and the folders before stay readable.
TEST_F(WebSandboxTest, AFolderOpenedLaterMovesTheMainPageIntoASandboxThatReadsIt) {
  if (auto why = web_sandbox_unavailable()) GTEST_SKIP() << "no sandbox on this machine: " << *why;
  TempDir dir;
  for (const char* folder : {"Clips", "Neu", "Privat"}) write_file(dir / folder / "ton.wav", silent_wav());
  fs::create_directories(dir / "Neu" / "Unterordner");
  start_reading_clips(dir);
  WebKitWebView* first = open("main");
  GtkWidget* window = host_->windows()->widget("main");
  js(first, "window.__ORRELIN_SHOWN_PAGE__ = {name: 'clips'}; return true;");
  EXPECT_EQ(js(first, media_script(file_url(dir / "Neu" / "ton.wav"))), R"("Fehler 4")");

  host_->states().get<PlayerFolders>()->open(dir / "Neu");
  const std::string moved = "orrelin://localhost/index.html?page=%7B%22name%22%3A%22clips%22%7D";
  auto shows = [&](const std::string& uri) {
    WebKitWebView* view = host_->window_view("main");
    const char* current = view ? webkit_web_view_get_uri(view) : nullptr;
    return current && uri == current && !webkit_web_view_is_loading(view);
  };
  ASSERT_TRUE(pump_until([&] { return shows(moved); }));
  WebKitWebView* view = host_->window_view("main");
  EXPECT_EQ(host_->windows()->widget("main"), window);
  EXPECT_EQ(js(view, media_script(file_url(dir / "Neu" / "ton.wav"))), R"("geladen")");
  EXPECT_EQ(js(view, media_script(file_url(dir / "Clips" / "ton.wav"))), R"("geladen")");
  EXPECT_EQ(js(view, media_script(file_url(dir / "Privat" / "ton.wav"))), R"("Fehler 4")");
  EXPECT_EQ(js(view, "return window.__ORRELIN_MEDIA_FOLDERS__;"),
            nlohmann::json({(dir / "Clips").string(), (dir / "Neu").string()}).dump());

  // A folder it reads already, or one below it, moves nothing.
  js(view, "window.__stayed = true; return true;");
  host_->states().get<PlayerFolders>()->open(dir / "Neu" / "Unterordner");
  host_->states().get<PlayerFolders>()->open(dir / "Clips");
  pump_for(1s);
  EXPECT_EQ(js(host_->window_view("main"), "return window.__stayed === true;"), "true");
}

// A page that does not say which page it shows (a busy script) moves anyway, to its first page.
TEST_F(WebSandboxTest, APageThatDoesNotAnswerMovesAnywayToItsFirstPage) {
  if (auto why = web_sandbox_unavailable()) GTEST_SKIP() << "no sandbox on this machine: " << *why;
  TempDir dir;
  start_reading_clips(dir);
  WebKitWebView* first = open("main");
  WebKitWebContext* first_context = webkit_web_view_get_context(first);
  js(first, "setTimeout(() => { const end = Date.now() + 10000; while (Date.now() < end); }, 0); return true;");
  host_->states().get<PlayerFolders>()->open(dir / "Neu");
  ASSERT_TRUE(pump_until(
      [&] {
        WebKitWebView* view = host_->window_view("main");
        const char* uri = webkit_web_view_get_uri(view);
        return webkit_web_view_get_context(view) != first_context && uri &&
               std::string(uri) == "orrelin://localhost/index.html" && !webkit_web_view_is_loading(view);
      },
      8s));
  EXPECT_EQ(js(host_->window_view("main"), "return document.body.textContent;"), R"("Testseite")");
}

// A hidden window whose page was given up keeps it given up when its page moves; shown, it loads.
TEST_F(WebSandboxTest, AGivenUpPageMovesWithoutLoadingUntilTheWindowIsShown) {
  if (auto why = web_sandbox_unavailable()) GTEST_SKIP() << "no sandbox on this machine: " << *why;
  TempDir dir;
  start_reading_clips(dir);
  WindowSpec spec{"main", "index.html", "main"};
  spec.release_when_hidden = 100ms;
  WebKitWebView* first = host_->create_window(spec);
  WebKitWebContext* first_context = webkit_web_view_get_context(first);
  ASSERT_TRUE(pump_until([&] { return !webkit_web_view_is_loading(first) && webkit_web_view_get_uri(first); }));
  ASSERT_TRUE(pump_until([&] { return !host_->windows()->page_shown("main"); }));
  host_->states().get<PlayerFolders>()->open(dir / "Neu");
  ASSERT_TRUE(pump_until([&] { return webkit_web_view_get_context(host_->window_view("main")) != first_context; }));
  pump_for(500ms);
  EXPECT_EQ(webkit_web_view_get_uri(host_->window_view("main")), nullptr);
  gtk_widget_show(host_->windows()->widget("main"));
  ASSERT_TRUE(pump_until(
      [&] { return host_->windows()->page_shown("main") && !webkit_web_view_is_loading(host_->window_view("main")); }));
  EXPECT_EQ(js(host_->window_view("main"), "return document.body.textContent;"), R"("Testseite")");
}

// Which clip folders the pages' sandbox reads and which it refuses: the root, /proc, /sys, /dev,
// the home folder and /home are refused. A missing folder is neither: once made, a later start
// binds it.
TEST_F(WebSandboxTest, WhichFoldersTheSandboxReadsAndWhichItRefuses) {
  TempDir dir;
  fs::create_directories(dir / "Clips");
  const fs::path home = g_get_home_dir();
  enum Sandbox { Reads, Refuses, Neither };
  struct Case {
    fs::path folder;
    Sandbox sandbox;
  };
  const std::vector<Case> cases = {
      {"/", Refuses},
      {"/proc/sys", Refuses},
      {"/sys/kernel", Refuses},
      {"/dev/shm", Refuses},
      // A machine without them has them as missing folders.
      {home, fs::is_directory(home) ? Refuses : Neither},
      {"/home", fs::is_directory("/home") ? Refuses : Neither},
      {dir / "Clips", Reads},
      {dir / "fehlt", Neither},
  };
  for (const auto& c : cases) {
    WebContextOptions options;
    options.sandbox = {true, sandbox_read_folders({c.folder})};
    auto web = WebContext::create(std::move(options));
    ASSERT_TRUE(web) << web.error().display();
    auto has = [&](const std::vector<fs::path>& list) {
      return std::find(list.begin(), list.end(), c.folder) != list.end();
    };
    const Sandbox sandbox = has((*web)->sandbox_readable())  ? Reads
                            : has((*web)->sandbox_refused()) ? Refuses
                                                             : Neither;
    EXPECT_EQ(sandbox, c.sandbox) << c.folder;
  }
}

// A refused folder is told to the pages, so the player never counts on it, whether it was among
// the folders at the start or opened later; none moves a page.
TEST_F(WebSandboxTest, FoldersTheSandboxRefusesAreToldToThePagesAndMoveNothing) {
  if (auto why = web_sandbox_unavailable()) GTEST_SKIP() << "no sandbox on this machine: " << *why;
  const fs::path home = g_get_home_dir();
  if (!fs::is_directory(home)) GTEST_SKIP() << "no home folder " << home << " to be refused";
  TempDir dir;
  fs::create_directories(dir / "Clips");
  sandbox_ = {true, {dir / "Clips", "/dev/shm"}};
  start();
  WebKitWebView* view = open("main");
  EXPECT_EQ(js(view, "return window.__ORRELIN_MEDIA_FOLDERS__;"), nlohmann::json({(dir / "Clips").string()}).dump());
  EXPECT_EQ(js(view, "return window.__ORRELIN_REFUSED_FOLDERS__;"), nlohmann::json({"/dev/shm"}).dump());

  js(view, "window.__stayed = true; return true;");
  for (const fs::path& later : {home, fs::path("/proc/sys")}) host_->states().get<PlayerFolders>()->open(later);
  ASSERT_TRUE(pump_until(
      [&] { return js(host_->window_view("main"), "return window.__ORRELIN_REFUSED_FOLDERS__.length;") == "3"; }));
  EXPECT_EQ(js(host_->window_view("main"), "return window.__stayed === true;"), "true");
  EXPECT_EQ(js(host_->window_view("main"), "return window.__ORRELIN_REFUSED_FOLDERS__;"),
            nlohmann::json({"/dev/shm", home.string(), "/proc/sys"}).dump());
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
TEST(WebSandboxFolders, OnlyExistingAbsoluteFoldersOnceEach) {
  TempDir dir;
  fs::create_directories(dir / "echt");
  fs::create_directories(dir / "b");
  fs::create_directory_symlink(dir / "echt", dir / "link");
  write_file(dir / "datei", "");
  const std::vector<fs::path> given = {
      "relativ/clips", "/", "/sys/fehlt", dir / "a/../b/", dir / "b", dir / "link", dir / "fehlt", dir / "datei",
  };
  const std::vector<fs::path> expected = {"/", dir / "b", dir / "link", dir / "echt"};
  EXPECT_EQ(sandbox_read_folders(given), expected);
}

TEST(WebSandboxFolders, AFolderIsReadableInsideOrAsOneOfTheReadableOnes) {
  const std::vector<fs::path> readable = {"/v/Quellarc Clips", "/mnt/x/"};
  const std::vector<std::pair<std::vector<fs::path>, bool>> cases = {
      {{"/v/Quellarc Clips"}, true},
      {{"/v/Quellarc Clips/2026"}, true},
      {{"/mnt/x/a", "/v/Quellarc Clips"}, true},
      {{"/v/Quellarc Clips 2"}, false},
      {{"/v"}, false},
      {{"/mnt/x/a", "/v/neu"}, false},
  };
  for (const auto& [wanted, inside] : cases) EXPECT_EQ(folders_inside(readable, wanted), inside) << wanted.front();
}

}  // namespace
