#include "commands/dispatcher.h"

#include <cstring>

bool dispatch_command_in(std::span<const CommandEntry> table, CommandRequest& request) {
  const std::string_view name = request.name;
  for (const auto& entry : table) {
    if (entry.name.size() != name.size()) continue;
    if (std::memcmp(entry.name.data(), name.data(), name.size()) != 0) continue;
    entry.arm(std::move(request));
    return true;
  }
  return false;
}

bool dispatch_command(CommandRequest& request) {
  return dispatch_command_in(command_table(), request);
}

std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

void reply_ok(CommandRequest& request, nlohmann::ordered_json value) {
  request.reply->ok(std::move(value));
}
void reply_null(CommandRequest& request) { request.reply->ok(nullptr); }
void reply_fail(CommandRequest& request, std::string text) {
  request.reply->fail(std::move(text));
}
void reply_error(CommandRequest& request, AppError error) {
  error_to_reply(std::move(error), *request.reply);
}
