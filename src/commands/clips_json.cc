/*
 * Builds the clip feature's reply records as ordered JSON, so keys keep the order in which they
 * are assigned. Optional fields go through opt_json. The hotkey goes through hotkey_info_json with
 * a flag saying whether it equals kDefaultClipHotkey, and the folder path is made valid UTF-8
 * before it is stored.
 */
#include "commands/clips_json.h"

#include "base/text_util.h"
#include "commands/command_reply.h"

nlohmann::ordered_json clips_state_json(const ClipsState& st) {
  nlohmann::ordered_json j;
  j["enabled"] = st.enabled;
  j["status"] = st.status;
  j["message"] = opt_json(st.message);
  j["seconds"] = st.seconds;
  j["fps"] = st.fps;
  j["quality"] = st.quality;
  j["audio"] = st.audio;
  j["hotkey"] = hotkey_info_json(st.hotkey, st.hotkey == kDefaultClipHotkey);
  j["hotkeyError"] = opt_json(st.hotkey_error);
  // nlohmann refuses to dump invalid UTF-8 by default, so the path is repaired here rather than
  // failing the whole reply.
  j["folder"] = utf8_make_valid(st.folder);
  j["encoder"] = opt_json(st.encoder);
  j["game"] = opt_json(st.game);
  j["ffmpeg"] = st.ffmpeg;
  // The seconds choices are a fixed list in every status record, independent of the state.
  j["secondsChoices"] = nlohmann::ordered_json::array({15, 30, 60, 90, 120});
  j["toasts"] = st.toasts;
  j["noOverlap"] = st.no_overlap;
  return j;
}

nlohmann::ordered_json clip_record_json(const ClipRecord& r) {
  nlohmann::ordered_json j;
  j["id"] = r.id;
  j["filePath"] = r.file_path;
  j["thumbPath"] = opt_json(r.thumb_path);
  j["gameName"] = opt_json(r.game_name);
  j["titleId"] = opt_json(r.title_id);
  j["platform"] = opt_json(r.platform);
  j["sessionId"] = opt_json(r.session_id);
  j["createdAt"] = r.created_at;
  j["durationSeconds"] = r.duration_seconds;
  j["sizeBytes"] = r.size_bytes;
  j["width"] = opt_json(r.width);
  j["height"] = opt_json(r.height);
  return j;
}

nlohmann::ordered_json clip_toast_json(const ClipToast& t) {
  nlohmann::ordered_json j;
  j["kind"] = t.kind;
  j["title"] = t.title;
  j["text"] = t.text;
  j["thumb"] = opt_json(t.thumb);
  j["id"] = t.id;
  return j;
}
