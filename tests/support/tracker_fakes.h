#pragma once
// Fakes for the tracker: idle time, the event/tray sink, and a state wired to fakes.
#include <atomic>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "commands/tracking_json.h"
#include "platform/idle_source.h"
#include "support/library_fakes.h"
#include "tracker/tracker_events.h"

// gtest prints tracking states by their word.
inline void PrintTo(TrackingState state, std::ostream* os) { *os << tracking_state_word(state); }

class FakeIdleSource final : public IdleSource {
 public:
  std::optional<uint64_t> ms;
  int reads = 0;
  std::optional<uint64_t> idle_milliseconds() override {
    ++reads;
    return ms;
  }
  void set_seconds(uint64_t s) { ms = s * 1000; }
};

// A process list that throws for the next `throws_left` calls, then lists `processes`.
class ThrowingLister final : public ProcessLister {
 public:
  std::vector<ProcessInfo> processes;
  mutable std::atomic<int> throws_left{0};
  AppResult<std::vector<ProcessInfo>> list_processes() const override {
    if (throws_left > 0) {
      --throws_left;
      throw std::runtime_error("Prozessabfrage abgestürzt");
    }
    return processes;
  }
};

// The tracker's reports as the pages get them (event name and JSON), handed to `emit`.
class PageEventsOfTracker : public TrackerEvents {
 public:
  virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
  void status_published(const TrackingStatus& status) override {
    emit("tracking-status", serialize_tracking_status(status));
  }
  void sessions_changed() override { emit("sessions-changed", nullptr); }
  void apps_changed() override { emit("apps-changed", nullptr); }
  void library_changed() override { emit("library-changed", nullptr); }
};

class RecordingEvents final : public PageEventsOfTracker {
 public:
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events;
  std::vector<std::string> tray_titles;
  bool tray_works = true;

  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    events.emplace_back(std::string(event), payload);
  }
  AppResult<void> set_tray_title(const std::string& text) override {
    if (!tray_works) return message_error("Tray-Symbol weg");
    tray_titles.push_back(text);
    return {};
  }
  int count(std::string_view event) const {
    int n = 0;
    for (const auto& e : events) n += e.first == event;
    return n;
  }
};

// An AppState over a database at the current schema, with fake platform parts.
struct TrackerFixture {
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<FakeProcessLister> processes = std::make_shared<FakeProcessLister>();
  std::shared_ptr<FakeWindowLister> windows = std::make_shared<FakeWindowLister>();
  std::shared_ptr<FakeIdleSource> idle = std::make_shared<FakeIdleSource>();
  RecordingEvents events;
  std::shared_ptr<AppState> state;

  // `db` defaults to a fresh in-memory database.
  explicit TrackerFixture(std::optional<Database> db = std::nullopt);
  TrackerPlatform platform() const;
};
