#pragma once
// Every page request enters here: `dispatch_command` matches the name exactly against the command
// table and hands the request to that command's arm, which answers it exactly once.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/app_error.h"
#include "app/app_handle.h"
#include "commands/command_reply.h"

using CommandPayload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

struct CommandRequest {
  std::string name;
  CommandPayload payload;
  AppHandle* app = nullptr;  // the application, reached through the calling window
  std::string window;        // label of the calling window
  std::unique_ptr<CommandReply> reply;
};

using CommandArm = void (*)(CommandRequest&&);

struct CommandEntry {
  std::string_view name;
  CommandArm arm;
};

// The program's commands. A command whose body is not built yet is not listed.
std::span<const CommandEntry> command_table();

// True when the name is in the table; the request was then moved into its arm. False leaves the
// request untouched and unanswered: the caller answers "Command {} not found".
bool dispatch_command(CommandRequest& request);
bool dispatch_command_in(std::span<const CommandEntry> table, CommandRequest& request);

std::string command_not_found_text(std::string_view name);

// Reply helpers for the arms.
void reply_ok(CommandRequest& request, nlohmann::ordered_json value);
void reply_null(CommandRequest& request);
void reply_fail(CommandRequest& request, std::string text);
void reply_error(CommandRequest& request, AppError error);

// Runs the rest of an asynchronous arm as a task on the worker pool.
template <class Body>
void run_as_task(CommandRequest&& request, Body body) {
  auto shared = std::make_shared<CommandRequest>(std::move(request));
  AppHandle* app = shared->app;
  app->spawn_task([shared, body]() mutable { body(std::move(*shared)); });
}
