/*
 * Pins the exact JSON text produced for the clip status record, the hotkey info, a stored clip
 * record and a toast, so key order and value types cannot drift. The expected texts show the
 * defaults for unset status fields: audio and toasts true, noOverlap false, no message and no
 * hotkey error.
 */
#include "commands/clips_json.h"

#include <gtest/gtest.h>

namespace {

TEST(ClipsJson, StatusRecordKeepsItsKeys) {
  ClipsState st;
  st.enabled = true;
  st.status = "recording";
  st.seconds = 60;
  st.fps = 30;
  st.quality = "balanced";
  st.hotkey = kDefaultClipHotkey;
  st.folder = "/home/a/Videos/Quellarc Clips";
  st.encoder = "x264 (Prozessor)";
  st.game = "Racer";
  st.ffmpeg = true;
  EXPECT_EQ(clips_state_json(st).dump(),
            R"({"enabled":true,"status":"recording","message":null,"seconds":60,"fps":30,"quality":"balanced",)"
            R"("audio":true,"hotkey":{"mods":1,"vk":119,"label":"Alt + F8","isDefault":true},"hotkeyError":null,)"
            R"j("folder":"/home/a/Videos/Quellarc Clips","encoder":"x264 (Prozessor)","game":"Racer","ffmpeg":true,)j"
            R"("secondsChoices":[15,30,60,90,120],"toasts":true,"noOverlap":false})");
  st.hotkey = {0, 113};
  // isDefault is worked out by comparing with kDefaultClipHotkey, so changing the hotkey alone
  // flips it.
  EXPECT_FALSE(clips_state_json(st)["hotkey"]["isDefault"]);
}

TEST(ClipsJson, HotkeyInfoKeepsItsKeyOrder) {
  EXPECT_EQ(hotkey_info_json({1, 119}, true).dump(), R"({"mods":1,"vk":119,"label":"Alt + F8","isDefault":true})");
}

// Every optional field left unset is written as null rather than left out.
TEST(ClipsJson, ClipRecordWritesMissingFieldsAsNull) {
  ClipRecord r;
  r.id = 7;
  r.file_path = "/v/Racer 2026-01-01 12-00-00.mp4";
  r.game_name = "Racer";
  r.created_at = 1'767'268'800;
  r.duration_seconds = 29.5;
  r.size_bytes = 1024;
  r.width = 1920;
  EXPECT_EQ(clip_record_json(r).dump(),
            R"({"id":7,"filePath":"/v/Racer 2026-01-01 12-00-00.mp4","thumbPath":null,"gameName":"Racer",)"
            R"("titleId":null,"platform":null,"sessionId":null,"createdAt":1767268800,"durationSeconds":29.5,)"
            R"("sizeBytes":1024,"width":1920,"height":null})");
}

TEST(ClipsJson, ToastKeepsItsKeys) {
  EXPECT_EQ(clip_toast_json({"saved", "Clip gespeichert", "Racer · 0:29", std::nullopt, 4}).dump(),
            R"({"kind":"saved","title":"Clip gespeichert","text":"Racer · 0:29","thumb":null,"id":4})");
}

}  // namespace
