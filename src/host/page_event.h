#pragma once
// Host -> page: an event reaches a page as a call of its window.__orrelinEvent, evaluated in the
// page; pages without the bridge ignore it.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

inline std::string page_event_script(std::string_view event, const nlohmann::ordered_json& payload) {
  nlohmann::ordered_json message;
  message["event"] = event;
  message["payload"] = payload;
  return "window.__orrelinEvent && window.__orrelinEvent(" +
         message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")";
}
