#pragma once
// An in-memory application for tests: windows that record requests, captured events, tasks run
// at once (or blocking jobs on threads of their own), and a tray that can be made to fail.
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_handle.h"
#include "base/mutex.h"
#include "commands/command_reply.h"

class FakeWindow : public AppWindow {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  std::string label() const override { return label_; }
  void show() override {
    record("show");
    visible = true;
  }
  void hide() override {
    record("hide");
    visible = false;
  }
  void unminimize() override { record("unminimize"); }
  void set_focus() override { record("set_focus"); }
  bool is_visible() override { return visible; }

  std::vector<std::string> calls() const {
    MutexLock lock(mutex_);
    return calls_;
  }
  bool visible = false;

 private:
  void record(const char* what) {
    MutexLock lock(mutex_);
    calls_.push_back(what);
  }
  std::string label_;
  mutable Mutex mutex_;
  std::vector<std::string> calls_ GUARDED_BY(mutex_);
};

class FakeApp : public AppHandle {
 public:
  FakeApp();
  ~FakeApp() override;
  ManagedStates& states() override { return states_; }
  std::shared_ptr<AppWindow> get_window(std::string_view label) override;
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  void emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) override;
  void exit(int code) override;
  void spawn_task(std::function<void()> task) override { task(); }
  void spawn_blocking(std::function<void()> task) override;
  AppResult<void> build_tray(const TraySpec& spec) override;
  std::shared_ptr<TrayIcon> find_tray_icon(std::string_view id) override;

  std::shared_ptr<FakeWindow> main_window;
  std::optional<std::string> tray_error;  // set to make build_tray fail
  // Blocking jobs each on a thread of their own instead of at once, as on the real pool.
  bool blocking_on_threads = false;
  // Waits for the blocking jobs started so far (and those they start).
  void join_blocking();

  std::vector<std::pair<std::string, nlohmann::ordered_json>> events() const;
  std::optional<int> exit_code() const;
  std::optional<TraySpec> tray() const;

 private:
  ManagedStates states_;
  mutable Mutex mutex_;
  std::map<std::string, std::shared_ptr<FakeWindow>> windows_ GUARDED_BY(mutex_);
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events_ GUARDED_BY(mutex_);
  std::optional<int> exit_code_ GUARDED_BY(mutex_);
  std::optional<TraySpec> tray_ GUARDED_BY(mutex_);
  std::vector<std::thread> blocking_ GUARDED_BY(mutex_);
};

// Keeps the single answer of a request.
struct CapturedReply {
  int answers = 0;
  std::optional<nlohmann::ordered_json> value;
  std::optional<std::string> error;
};

class CapturingReply : public CommandReply {
 public:
  explicit CapturingReply(std::shared_ptr<CapturedReply> out) : out_(std::move(out)) {}
  void ok(nlohmann::ordered_json value) override {
    ++out_->answers;
    out_->value = std::move(value);
  }
  void fail(std::string text) override {
    ++out_->answers;
    out_->error = std::move(text);
  }

 private:
  std::shared_ptr<CapturedReply> out_;
};

// Log lines written while a TempLog is alive (the log target points into a temporary folder).
class TempLog {
 public:
  TempLog();
  ~TempLog();
  std::string text() const;
  int count(std::string_view needle) const;

 private:
  std::string dir_;
};
