/*
 * Start-up arms that reply through the request instead of returning a result. Each reads its
 * arguments one at a time and, on the first bad one, replies with reply_fail and returns.
 * Otherwise it replies with the result or with null.
 */
#include "commands/startup_commands.h"

#include "commands/args.h"
#include "startup/handshake.h"

void arm_window_ready(CommandRequest&& req) {
  auto page_ms = read_opt_u64(req, "pageMs");
  if (!page_ms) return reply_fail(req, page_ms.error());
  window_ready(*req.app, *page_ms);
  reply_null(req);
}

void arm_get_startup_status(CommandRequest&& req) {
  auto startup = read_state<Startup>(req, "startup");
  if (!startup) return reply_fail(req, startup.error());
  reply_ok(req, get_startup_status(**startup));
}

void arm_startup_begin(CommandRequest&& req) {
  auto ui_ms = read_opt_u64(req, "uiMs");
  if (!ui_ms) return reply_fail(req, ui_ms.error());
  reply_ok(req, startup_begin(*req.app, *ui_ms));
}

void arm_startup_ui_ready(CommandRequest&& req) {
  auto timed_out = read_bool(req, "timedOut");
  if (!timed_out) return reply_fail(req, timed_out.error());
  startup_ui_ready(*req.app, *timed_out);
  reply_null(req);
}

void arm_startup_retry(CommandRequest&& req) {
  auto startup = read_state<Startup>(req, "startup");
  if (!startup) return reply_fail(req, startup.error());
  // Arguments are checked in order, so a bad startup argument is reported before inMemory is read.
  auto in_memory = read_bool(req, "inMemory");
  if (!in_memory) return reply_fail(req, in_memory.error());
  auto result = startup_retry(*req.app, **startup, *in_memory);
  // A failed retry replies through reply_error, while argument errors use reply_fail.
  if (!result) return reply_error(req, result.error());
  reply_null(req);
}
