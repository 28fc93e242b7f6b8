/*
 * Maps each start-up command to its handshake call. read_args reads the named arguments through
 * one lambda, and an argument error is returned unchanged. Otherwise the call's result, or null,
 * is the answer.
 */
#include "commands/args.h"
#include "commands/command_arms.h"
#include "commands/startup_json.h"
#include "startup/handshake.h"

CommandResult arm_window_ready(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.opt_u64("pageMs"); });
  if (!args) return std::unexpected(args.error());
  window_ready(*req.app, *args);
  return answer(nullptr);
}

CommandResult arm_get_startup_status(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.startup(); });
  if (!args) return std::unexpected(args.error());
  return answer(serialize_startup_status(current_startup_status(**args)));
}

CommandResult arm_startup_begin(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.opt_u64("uiMs"); });
  if (!args) return std::unexpected(args.error());
  return answer(startup_begin(*req.app, *args));
}

CommandResult arm_startup_ui_ready(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.boolean("timedOut"); });
  if (!args) return std::unexpected(args.error());
  startup_ui_ready(*req.app, *args);
  return answer(nullptr);
}

CommandResult arm_startup_retry(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<Startup> startup;
    bool in_memory;
  };
  // Both arguments are read by one lambda into Args and checked as one result.
  auto args = read_args(req, [](ArgReader& a) { return Args{a.startup(), a.boolean("inMemory")}; });
  if (!args) return std::unexpected(args.error());
  // The retry gets the Startup that a.startup() read, and its result goes through answer_null.
  return answer_null(startup_retry(*req.app, *args->startup, args->in_memory));
}
