/*
 * Implements the test doubles declared in fake_app.h. FakeApp keeps its windows, emitted events,
 * exit code and tray spec behind one mutex, so tests can read them back from any thread. The
 * constructor registers the main window and installs the same page-event bridge and shutdown state
 * the program uses. TempLog points the log at a fresh temporary folder while it lives and reads
 * that file back.
 */
#include "fake_app.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/orderly_shutdown.h"
#include "base/log.h"
#include "commands/page_events.h"
#include "startup/shutdown.h"

class FakeTray : public TrayIcon {
 public:
  void set_tooltip(const std::string&) override {}
};

FakeApp::FakeApp() : main_window(std::make_shared<FakeWindow>("main")) {
  windows_["main"] = main_window;
  // As the program: the events reach the pages as JSON, the self-update can end the program.
  manage_page_events(*this);
  states_.manage(std::make_shared<OrderlyShutdown>(OrderlyShutdown{shutdown_app}));
}

FakeApp::~FakeApp() { join_blocking(); }

void FakeApp::spawn_blocking(std::function<void()> task) {
  // Without blocking_on_threads, the job runs on the caller's thread before spawn_blocking
  // returns.
  if (!blocking_on_threads) return task();
  MutexLock lock(mutex_);
  // Building the std::thread starts the job at once. The thread is kept so join_blocking can wait
  // for it.
  blocking_.emplace_back(std::move(task));
}

void FakeApp::join_blocking() {
  // The loop repeats because joined jobs may have started further jobs. Each round swaps the list
  // out under the lock and joins outside it, so a job calling spawn_blocking does not wait on
  // mutex_ held here. The loop ends only when a round finds no threads.
  for (;;) {
    std::vector<std::thread> threads;
    {
      MutexLock lock(mutex_);
      threads.swap(blocking_);
    }
    if (threads.empty()) return;
    for (auto& t : threads) t.join();
  }
}

std::shared_ptr<AppWindow> FakeApp::get_window(std::string_view label) {
  MutexLock lock(mutex_);
  auto it = windows_.find(std::string(label));
  if (it == windows_.end()) return nullptr;
  return it->second;
}

void FakeApp::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  MutexLock lock(mutex_);
  events_.emplace_back(std::string(event), payload);
}

// The window label is ignored, so targeted events land in the same list as broadcast ones.
void FakeApp::emit_to(std::string_view, std::string_view event, const nlohmann::ordered_json& payload) {
  emit(event, payload);
}

void FakeApp::exit(int code) {
  MutexLock lock(mutex_);
  // The code is only recorded; the process keeps running.
  exit_code_ = code;
}

AppResult<void> FakeApp::build_tray(const TraySpec& spec) {
  MutexLock lock(mutex_);
  // While tray_error is set, every build fails and any earlier spec is left unchanged.
  if (tray_error) return message_error(*tray_error);
  tray_ = spec;
  return {};
}

std::shared_ptr<TrayIcon> FakeApp::find_tray_icon(std::string_view id) {
  MutexLock lock(mutex_);
  // A fresh do-nothing icon is returned on each call, but only for the id of the tray that was
  // built.
  if (!tray_ || tray_->id != id) return nullptr;
  return std::make_shared<FakeTray>();
}

std::vector<std::pair<std::string, nlohmann::ordered_json>> FakeApp::events() const {
  MutexLock lock(mutex_);
  return events_;
}

std::optional<int> FakeApp::exit_code() const {
  MutexLock lock(mutex_);
  return exit_code_;
}

std::optional<TraySpec> FakeApp::tray() const {
  MutexLock lock(mutex_);
  return tray_;
}

TempLog::TempLog() {
  char tmpl[] = "/tmp/orrelin-log-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, which is why tmpl is a writable array.
  dir_ = ::mkdtemp(tmpl);
  log_install(std::filesystem::path(dir_) / "orrelin.log");
}

TempLog::~TempLog() {
  log_uninstall();
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing in the destructor.
  std::filesystem::remove_all(dir_, ec);
}

std::string TempLog::text() const {
  std::ifstream in(std::filesystem::path(dir_) / "orrelin.log");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int TempLog::count(std::string_view needle) const {
  const std::string t = text();
  int n = 0;
  // Searching again from pos + 1 counts overlapping matches: "aa" is found twice in "aaa".
  for (size_t pos = t.find(needle); pos != std::string::npos; pos = t.find(needle, pos + 1)) ++n;
  return n;
}
