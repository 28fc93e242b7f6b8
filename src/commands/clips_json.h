#pragma once
// The clip feature's JSON: the status record ("get_clips_state", "set_clips_settings", event
// "clips-state"), a saved clip ("list_clips", "save_clip") and the notice ("clip-toast",
// "get_clip_toast"), keys in fixed order.
#include <nlohmann/json.hpp>

#include "clips/clip_library.h"
#include "clips/clip_toast.h"
#include "clips/clips_state.h"
#include "commands/hotkey_json.h"
// {"enabled", "status", "message", "seconds", "fps", "quality", "audio", "hotkey", "hotkeyError",
//  "folder", "encoder", "game", "ffmpeg", "secondsChoices", "toasts", "noOverlap"}
nlohmann::ordered_json clips_state_json(const ClipsState& state);
// {"id", "filePath", "thumbPath", "gameName", "titleId", "platform", "sessionId", "createdAt",
//  "durationSeconds", "sizeBytes", "width", "height"}
nlohmann::ordered_json clip_record_json(const ClipRecord& record);
// {"kind", "title", "text", "thumb", "id"}
nlohmann::ordered_json clip_toast_json(const ClipToast& toast);
