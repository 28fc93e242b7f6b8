// Arms of the crosshair commands. The look and the state are answered on the window's thread;
// everything that touches windows, hotkeys or settings runs on the blocking pool.
#include "commands/args.h"
#include "commands/command_arms.h"
#include "commands/crosshair_json.h"
#include "crosshair/crosshair_hotkeys.h"
#include "crosshair/crosshair_popup.h"
#include "crosshair/crosshair_state.h"
#include "crosshair/crosshair_switches.h"

CommandResult arm_get_crosshair_state(const CommandRequest& req) {
  return answer(crosshair_state_json(snapshot_crosshair_state(*req.app)));
}

CommandResult arm_set_crosshair_config(const CommandRequest& req) {
  // An object or an array by position; a field the object held twice is refused even though
  // the parsed arguments kept only its last value.
  const auto repeated = repeated_argument_keys(req, "config");
  auto config = read_converted<CrosshairConfig>(
      req, "config", [repeated](const nlohmann::json& value) { return read_crosshair_config(value, repeated); });
  if (!config) return std::unexpected(config.error());
  return answer(crosshair_config_json(apply_crosshair_config(*req.app, std::move(*config))));
}

CommandResult arm_set_crosshair_enabled(const CommandRequest& req) {
  auto enabled = read_args(req, [](ArgReader& a) { return a.boolean("enabled"); });
  if (!enabled) return std::unexpected(enabled.error());
  apply_crosshair_enabled(*req.app, *enabled);
  return answer(crosshair_state_json(snapshot_crosshair_state(*req.app)));
}

CommandResult arm_set_crosshair_visible(const CommandRequest& req) {
  auto visible = read_args(req, [](ArgReader& a) { return a.boolean("visible"); });
  if (!visible) return std::unexpected(visible.error());
  apply_crosshair_visible(*req.app, *visible);
  return answer(nullptr);
}

CommandResult arm_set_crosshair_monitor(const CommandRequest& req) {
  auto monitor = read_args(req, [](ArgReader& a) { return a.opt_text("monitor"); });
  if (!monitor) return std::unexpected(monitor.error());
  // "" chooses the primary monitor; anything else must have the form of a monitor id.
  if (*monitor && !(*monitor)->empty() && !is_monitor_id(**monitor))
    return std::unexpected(invalid_arg_value(
        req, "monitor", **monitor,
        "a monitor id (at most " + std::to_string(kMonitorIdMaxBytes) + " bytes, no control characters, no / or \\)"));
  apply_crosshair_monitor(*req.app, std::move(*monitor));
  return answer(nullptr);
}

CommandResult arm_crosshair_popup(const CommandRequest& req) {
  struct Args {
    bool open;
    std::optional<bool> blurred;
  };
  auto args = read_args(req, [](ArgReader& a) { return Args{a.boolean("open"), a.opt_bool("blurred")}; });
  if (!args) return std::unexpected(args.error());
  handle_crosshair_popup(*req.app, args->open, args->blurred);
  return answer(nullptr);
}

CommandResult arm_open_crosshair_studio(const CommandRequest& req) {
  open_crosshair_studio_task(*req.app);
  return answer(nullptr);
}

CommandResult arm_set_crosshair_hotkey(const CommandRequest& req) {
  struct Args {
    std::uint32_t mods, vk;
  };
  auto args = read_args(req, [](ArgReader& a) { return Args{a.u32("mods"), a.u32("vk")}; });
  if (!args) return std::unexpected(args.error());
  return answer_null(apply_crosshair_hotkey(*req.app, args->mods, args->vk));
}

CommandResult arm_crosshair_capture_hotkey(const CommandRequest& req) {
  auto capturing = read_args(req, [](ArgReader& a) { return a.boolean("capturing"); });
  if (!capturing) return std::unexpected(capturing.error());
  apply_crosshair_capture(*req.app, *capturing);
  return answer(nullptr);
}
