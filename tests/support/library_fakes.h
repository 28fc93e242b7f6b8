/*
 * Test doubles for the launcher locators and for the process and window listers. Each override
 * returns a public field, so a test fills the fields before handing the fake to the code under
 * test.
 */
#pragma once
// Fakes of the launcher locators, the process and window listers and the clock.
#include <map>
#include <string>
#include <vector>

#include "base/clock.h"
#include "library/epic_locator.h"
#include "library/steam_locator.h"
#include "platform/process_lister.h"
#include "support/fake_clock.h"

class FakeSteamLocator final : public SteamLocator {
 public:
  std::vector<std::filesystem::path> roots;
  std::map<std::string, std::string> values;
  std::vector<std::filesystem::path> candidate_roots() const override { return roots; }
  // A name missing from values gives nullopt. A stored empty string is still returned as a present
  // value.
  std::optional<std::string> registry_value(std::string_view name) const override {
    auto it = values.find(std::string(name));
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
};

class FakeEpicLocator final : public EpicLocator {
 public:
  std::vector<EpicDataCandidate> candidates;
  std::vector<std::filesystem::path> legendary;
  std::filesystem::path user_home;  // empty: only "/" and the folders directly under it are refused
  std::vector<EpicDataCandidate> data_folder_candidates() const override { return candidates; }
  std::vector<std::filesystem::path> legendary_dirs() const override { return legendary; }
  std::filesystem::path home() const override { return user_home; }
};

class FakeProcessLister final : public ProcessLister {
 public:
  std::vector<ProcessInfo> processes;
  bool fail = false;
  AppResult<std::vector<ProcessInfo>> list_processes() const override {
    // When fail is set, every call returns the process-list error and the processes field is
    // ignored.
    if (fail) return message_error(kProcessListError);
    return processes;
  }
};

class FakeWindowLister final : public WindowLister {
 public:
  std::vector<WindowInfo> windows;
  // Left unset, foreground_pid reports no foreground process.
  std::optional<uint32_t> foreground;
  std::vector<WindowInfo> list_windows() override { return windows; }
  std::optional<uint32_t> foreground_pid() override { return foreground; }
};
