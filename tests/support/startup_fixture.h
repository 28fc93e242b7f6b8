#pragma once
// A whole start-up on a temporary home: data, config and Steam folders of its own, a fake clock,
// fake processes, and threads recorded instead of started. `start` runs one attempt to its end
// on the calling thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "startup/sequence.h"
#include "support/fake_app.h"
#include "support/library_fakes.h"
#include "support/temp_dir.h"

// gtest prints start-up states by their word.
inline void PrintTo(StartupState state, std::ostream* os) { *os << startup_state_word(state); }

class StartupFixture : public ::testing::Test {
 protected:
  StartupFixture();
  ~StartupFixture() override;

  TempDir tmp;
  ScopedEnv home{"HOME", (tmp / "home").string()};
  ScopedEnv data_home{"XDG_DATA_HOME", (tmp / "data").string()};
  ScopedEnv config_home{"XDG_CONFIG_HOME", (tmp / "config").string()};
  ScopedTimeZone tz{"UTC"};
  std::filesystem::path data_dir = tmp / "data" / "app.orrelin.tracker";
  std::filesystem::path db_file = data_dir / "orrelin.db";
  std::filesystem::path steam_root = tmp / "Steam";
  std::filesystem::path portal_dir = steam_root / "steamapps/common/Portal";

  FakeClock clock;
  std::shared_ptr<FakeSteamLocator> steam = std::make_shared<FakeSteamLocator>();
  std::shared_ptr<FakeEpicLocator> epic = std::make_shared<FakeEpicLocator>();
  std::shared_ptr<FakeProcessLister> processes = std::make_shared<FakeProcessLister>();
  StartupEnvironment env;
  std::vector<std::string> spawned;  // thread names, in order

  // A fresh application (a new process) with its own Startup, as the set-up hook leaves it.
  std::unique_ptr<FakeApp> app;
  std::shared_ptr<Startup> startup;
  void new_process();

  // One attempt through the handshake's entry; returns the final status.
  StartupStatus start(bool in_memory = false, std::optional<std::uint64_t> ui_ms = std::nullopt);
  StartupStatus retry(bool in_memory = false);
  StartupStatus status() const;
  std::shared_ptr<AppState> state() const;

  // Steam installed with the game "Portal" (app 400) in one library.
  void install_steam();
  void run_steam(bool with_game);
  int threads_named(const std::string& name) const;
  // Waits until the daily copy a start began (on a thread of its own) is written; false after 30 s.
  bool wait_for_daily_copy() const;

  // A database file at the current schema, for preparing rows before a start.
  Database open_file_database();
};

// Step ids of a list, in order.
std::vector<std::string> step_ids(const std::vector<StartupStep>& steps);
