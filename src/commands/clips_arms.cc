// Arms of the clip commands.
#include "clips/clip_library.h"
#include "clips/clip_save.h"
#include "clips/clip_toast.h"
#include "clips/clips_commands.h"
#include "clips/clips_state.h"
#include "commands/args.h"
#include "commands/clips_json.h"
#include "commands/command_arms.h"

namespace {

// Every arm that reports the clip status serializes it the same way through clips_state_json.
CommandResult state_answer(const ClipsState& state) { return answer(clips_state_json(state)); }

}  // namespace

CommandResult arm_get_clips_state(const CommandRequest& req) {
  return state_answer(snapshot_clips_state(*clips_of(*req.app)));
}

CommandResult arm_set_clips_settings(const CommandRequest& req) {
  // Every setting is optional: an absent or null key stays empty in ClipsSettingsChange, so only
  // the fields the page sends carry values.
  auto args = read_args(req, [](ArgReader& a) {
    ClipsSettingsChange c;
    c.enabled = a.opt_bool("enabled");
    c.seconds = a.opt_u32("seconds");
    c.fps = a.opt_u32("fps");
    c.quality = a.opt_text("quality");
    c.audio = a.opt_bool("audio");
    c.toasts = a.opt_bool("toasts");
    c.no_overlap = a.opt_bool("noOverlap");
    return c;
  });
  if (!args) return std::unexpected(args.error());
  return answer_with(apply_clips_settings(*req.app, *args), state_answer);
}

CommandResult arm_set_clips_hotkey(const CommandRequest& req) {
  struct Args {
    uint32_t mods, vk;
  };
  // Braces keep the reading order, so `mods` is read before `vk` and a failure in `mods` is the
  // one reported.
  auto args = read_args(req, [](ArgReader& a) { return Args{a.u32("mods"), a.u32("vk")}; });
  if (!args) return std::unexpected(args.error());
  return answer_null(apply_clips_hotkey(*req.app, args->mods, args->vk));
}

CommandResult arm_clips_capture_hotkey(const CommandRequest& req) {
  // A single value needs no struct; the bool itself is the read result.
  auto args = read_args(req, [](ArgReader& a) { return a.boolean("capturing"); });
  if (!args) return std::unexpected(args.error());
  apply_clips_capture(*req.app, *args);
  // The arm answers null after the capture switch is applied.
  return answer(nullptr);
}

CommandResult arm_choose_clips_folder(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.boolean("reset"); });
  if (!args) return std::unexpected(args.error());
  // Answers with the clip status returned by pick_clips_folder, with `reset` passed through as
  // read.
  return state_answer(pick_clips_folder(*req.app, *args));
}

CommandResult arm_open_clips_folder(const CommandRequest& req) { return answer_null(open_clips_folder(*req.app)); }

CommandResult arm_save_clip(const CommandRequest& req) {
  return answer_with(save_clip_now(*req.app), [](const ClipRecord& r) { return answer(clip_record_json(r)); });
}

CommandResult arm_list_clips(const CommandRequest& req) {
  // titleId is optional; absent or null reaches load_clips as an empty optional.
  auto args = read_args(req, [](ArgReader& a) { return a.opt_i64("titleId"); });
  if (!args) return std::unexpected(args.error());
  return answer_with(load_clips(*req.app, *args), [](const std::vector<ClipRecord>& clips) {
    // An explicit array keeps an empty clip list as [] instead of null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& c : clips) list.push_back(clip_record_json(c));
    return answer(std::move(list));
  });
}

CommandResult arm_delete_clip(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.i64("id"); });
  if (!args) return std::unexpected(args.error());
  return answer_null(delete_clip_files(*req.app, *args));
}

CommandResult arm_reveal_clip(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.i64("id"); });
  if (!args) return std::unexpected(args.error());
  return answer_null(reveal_clip(*req.app, *args));
}

CommandResult arm_get_clip_toast(const CommandRequest&) {
  auto toast = current_clip_toast();
  // With no current toast the reply is a default ordered_json, which is JSON null.
  return answer(toast ? clip_toast_json(*toast) : nlohmann::ordered_json());
}
