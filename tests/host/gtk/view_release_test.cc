// A window hidden long enough gives up its page's web process and loads the page again when
// shown; the page's stored choices stay, nothing crashes on what was under way.
#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "host/gtk/host_fixture.h"

namespace {

using namespace host_test;

// Web processes below this one (the sandbox may put a launcher in between).
int web_processes() {
  std::multimap<int, int> children;
  std::map<int, std::string> names;
  DIR* proc = opendir("/proc");
  while (dirent* e = proc ? readdir(proc) : nullptr) {
    const int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    std::istringstream(line.substr(close + 2)) >> state >> ppid;
    if (state == 'Z') continue;
    names[pid] = line.substr(open + 1, close - open - 1);
    children.emplace(ppid, pid);
  }
  if (proc) closedir(proc);
  int count = 0;
  std::vector<int> todo{getpid()};
  while (!todo.empty()) {
    const int pid = todo.back();
    todo.pop_back();
    auto [from, to] = children.equal_range(pid);
    for (auto it = from; it != to; ++it) {
      if (names[it->second].starts_with("WebKitWebProces")) ++count;
      todo.push_back(it->second);
    }
  }
  return count;
}

class ViewReleaseTest : public HostTest {
 protected:
  void SetUp() override {
    on_command = [this](PageCommand&& c) {
      if (c.name == "wait") {
        MutexLock lock(mutex_);
        held_ = std::move(c.reply);
        return;
      }
      c.reply->ok(nlohmann::ordered_json("pong"));
    };
    start();
  }
  void TearDown() override {
    {
      MutexLock lock(mutex_);
      held_.reset();
    }
    HostTest::TearDown();
  }

  WebKitWebView* open_releasing(std::chrono::milliseconds delay) {
    WindowSpec spec{"main", "index.html", "main"};
    spec.release_when_hidden = delay;
    WebKitWebView* view = host_->create_window(spec);
    // Shown before its page loads: a window still hidden when its countdown ends gives the page up
    // before a slow machine has loaded it.
    gtk_widget_show(window_of(view));
    EXPECT_TRUE(pump_until([&] {
      const char* uri = webkit_web_view_get_uri(view);
      return uri && std::string(uri) == "orrelin://localhost/index.html" && !webkit_web_view_is_loading(view);
    }));
    return view;
  }

  GtkWidget* window_of(WebKitWebView* view) { return gtk_widget_get_toplevel(GTK_WIDGET(view)); }

  std::unique_ptr<CommandReply> held_ GUARDED_BY(mutex_);
};

TEST_F(ViewReleaseTest, HiddenWindowEndsItsWebProcessAndComesBackWithItsStoredChoices) {
  WebKitWebView* view = open_releasing(300ms);
  GtkWidget* window = window_of(view);
  EXPECT_EQ(js(view, "localStorage.setItem('wahl', 'kompakt'); return 1;"), "1");
  const int running = web_processes();
  ASSERT_GE(running, 1);

  // Shown again before the time is up: the countdown stops and the page stays.
  gtk_widget_hide(window);
  pump_for(100ms);
  gtk_widget_show(window);
  pump_for(600ms);
  EXPECT_EQ(web_processes(), running);
  EXPECT_EQ(js(view, "return 2;"), "2");

  // A command under way when the page goes: its answer comes after and is dropped.
  auto pending = start_js(view, post_script("{cmd: 'wait'}"));
  ASSERT_TRUE(pump_until([&] {
    MutexLock lock(mutex_);
    return held_ != nullptr;
  }));
  gtk_widget_hide(window);
  ASSERT_TRUE(pump_until([&] { return web_processes() == running - 1; }, 5s)) << "the web process did not end";
  EXPECT_TRUE(pump_until([&] { return pending->done; }));
  {
    MutexLock lock(mutex_);
    held_->ok(nlohmann::ordered_json("spät"));
    held_.reset();
  }
  host_->emit("etwas:geschehen", nlohmann::ordered_json(1));  // not delivered, no new process
  pump_for(300ms);
  EXPECT_EQ(web_processes(), running - 1);

  gtk_widget_show(window);
  ASSERT_TRUE(pump_until([&] { return !webkit_web_view_is_loading(view); }));
  EXPECT_EQ(js(view, "return localStorage.getItem('wahl');"), "\"kompakt\"");
  EXPECT_EQ(js(view, post_script("{cmd: 'ping'}")), R"({"ok":"\"pong\""})");
  EXPECT_EQ(web_processes(), running);
}

TEST_F(ViewReleaseTest, OnlyAWindowThatAskedGivesUpItsPage) {
  WebKitWebView* view = open("notice");
  const int running = web_processes();
  gtk_widget_show(window_of(view));
  gtk_widget_hide(window_of(view));
  pump_for(800ms);
  EXPECT_EQ(web_processes(), running);
  EXPECT_EQ(js(view, "return 3;"), "3");
}

}  // namespace
