#pragma once
// What the host needs of the program, handed in as functions so that the host knows neither the
// app shell nor the command table. The host calls each of them on the UI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json_repeated_keys.h"
#include "commands/command_reply.h"

// Arguments of a page command: JSON, or raw bytes when the page sent binary data.
using PagePayload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

struct PageCommand {
  std::string name;  // exactly as the page sent it (NUL and all)
  PagePayload payload;
  std::string window;  // label of the calling window
  std::unique_ptr<CommandReply> reply;
  RepeatedKeysByMember repeated_keys = {};  // keys an argument's object held twice (PageMessage)
};

struct HostCallbacks {
  // A page command other than the host's own "__window". The callee answers `reply` exactly once,
  // also for a name it does not know; a reply dropped unanswered answers with an error.
  std::function<void(PageCommand&&)> dispatch;
  // The user asked to close the window; true keeps it open (the callee may have hidden it).
  std::function<bool(std::string_view label)> close_requested;
  std::function<void(std::string_view label)> window_destroyed;
  std::function<void(std::string_view item_id)> tray_menu_event;
};
