#pragma once
// Every page request enters here: `dispatch_command` matches the name exactly against the command
// table and runs that command's arm where the table says, and answers the request exactly once
// with what the arm returns.
//
// Where a command runs:
// - Window: inside the dispatch call, on the window's thread. Only what must touch the windows or
//   is trivially cheap (the start-up handshake, reading the published status).
// - Pool: on the blocking pool, in parallel with others. Reads, scans, files, processes.
// - PoolInOrder: on the blocking pool, one at a time in arrival order, so changes made in a row
//   are stored in that order.
// Events an arm lists are emitted before its reply, from the same thread; a failing arm emits
// none. An arm that throws is answered with the exception's text.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/app_handle.h"
#include "base/app_error.h"
#include "base/json_repeated_keys.h"
#include "commands/command_reply.h"

using CommandPayload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

struct CommandRequest {
  std::string name;
  CommandPayload payload;
  AppHandle* app = nullptr;  // the application, reached through the calling window
  std::string window;        // label of the calling window
  std::unique_ptr<CommandReply> reply;
  // Keys that an argument's object held more than once in the page's message, by argument; the
  // payload kept the last value of each.
  RepeatedKeysByMember repeated_keys = {};
};

inline constexpr const char* kSessionsChangedEvent = "sessions-changed";
inline constexpr const char* kLibraryChangedEvent = "library-changed";
inline constexpr const char* kAppsChangedEvent = "apps-changed";

// What an arm answers: the reply's JSON (null for commands without result) and the events, with
// no payload, to emit before it.
struct CommandOutput {
  nlohmann::ordered_json reply;
  std::vector<std::string> events;
};
using CommandResult = AppResult<CommandOutput>;

// Reads the arguments, runs one body and says what to answer.
using CommandArm = CommandResult (*)(const CommandRequest&);

enum class RunsOn { Window, Pool, PoolInOrder };

struct CommandEntry {
  std::string_view name;
  RunsOn runs_on;
  CommandArm arm;
};

// The program's commands. A command whose body is not built yet is not listed.
std::span<const CommandEntry> command_table();

// True when the name is in the table; the request was then moved on to its arm, or answered
// with the argument error when its arguments are not a JSON object (null counts as `{}`).
// False leaves the request untouched and unanswered: the caller answers "Command {} not found".
bool dispatch_command(CommandRequest& request);
bool dispatch_command_in(std::span<const CommandEntry> table, CommandRequest& request);

// The name is quoted back cut to about 200 characters.
std::string command_not_found_text(std::string_view name);

// Helpers for the arms' results.
inline CommandResult answer(nlohmann::ordered_json reply, std::vector<std::string> events = {}) {
  return CommandOutput{std::move(reply), std::move(events)};
}
// A body's outcome as the answer: its error, or `to_output` of its value.
template <class T, class ToOutput>
CommandResult answer_with(AppResult<T> result, ToOutput&& to_output) {
  if (!result) return std::unexpected(std::move(result).error());
  if constexpr (std::is_void_v<T>) {
    return to_output();
  } else {
    return to_output(std::move(*result));
  }
}
// A body without result: null and the events, or its error.
inline CommandResult answer_null(AppResult<void> result, std::vector<std::string> events = {}) {
  if (!result) return std::unexpected(std::move(result).error());
  return answer(nullptr, std::move(events));
}
