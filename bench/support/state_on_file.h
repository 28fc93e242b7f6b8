#pragma once
// What the command benchmarks share: a play-history database file in a temporary folder, the
// shared state built on it as the start-up builds it, and an application that runs each blocking
// job on a thread of its own, as the pool does.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/app_handle.h"
#include "app/app_state.h"

// A database file with `sessions` generated sessions up to `now` (data as the program leaves it:
// no ANALYZE), then `extra` run on it; removed with its folder at destruction.
struct HistoryFile {
  std::filesystem::path dir;
  std::filesystem::path file;
  HistoryFile(int sessions, int64_t now, const std::function<void(Database&)>& extra = {});
  ~HistoryFile();
  HistoryFile(const HistoryFile&) = delete;
  HistoryFile& operator=(const HistoryFile&) = delete;
};

// The state on `history` with its reading connections, or with them closed so every read shares
// the writing connection.
std::shared_ptr<AppState> open_state_on(const HistoryFile& history, const Clock& clock, bool own_reading_connections);

class ThreadPerJobApp final : public AppHandle {
 public:
  ~ThreadPerJobApp() override { join(); }
  ManagedStates& states() override { return states_; }
  std::shared_ptr<AppWindow> get_window(std::string_view) override { return nullptr; }
  void emit(std::string_view, const nlohmann::ordered_json&) override {}
  void emit_to(std::string_view, std::string_view, const nlohmann::ordered_json&) override {}
  void exit(int) override {}
  void spawn_task(std::function<void()> task) override { spawn_blocking(std::move(task)); }
  void spawn_blocking(std::function<void()> task) override;
  AppResult<void> build_tray(const TraySpec&) override { return {}; }
  std::shared_ptr<TrayIcon> find_tray_icon(std::string_view) override { return nullptr; }
  void join();

 private:
  ManagedStates states_;
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};
