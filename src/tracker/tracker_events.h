#pragma once
// What the tracker needs of the application around it: events to the pages and the tray
// icon's title (the tooltip). The host plugs its implementation in; tests record the calls.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/app_error.h"

class TrackerEvents {
 public:
  virtual ~TrackerEvents() = default;
  // Sends an event to every page; failures are the implementation's to swallow.
  virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
  // Sets the tray icon's title; an error when there is no tray icon or the title was not set.
  virtual AppResult<void> set_tray_title(const std::string& text) = 0;
};

// For callers without pages or tray (tests, headless runs).
class NullTrackerEvents final : public TrackerEvents {
 public:
  void emit(std::string_view, const nlohmann::ordered_json&) override {}
  AppResult<void> set_tray_title(const std::string&) override { return message_error("Kein Tray-Symbol vorhanden"); }
};
