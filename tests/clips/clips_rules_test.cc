// The pure parts of the clip feature: stored settings, the clip folder, file names, the media
// probe, the concat list, the output choice, the sound pacing and the ffmpeg log tail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "clips/audio_feed.h"
#include "clips/capture_sources.h"
#include "clips/clip_save.h"
#include "clips/clip_toast.h"
#include "clips/clips_state.h"
#include "clips/ffmpeg_log.h"
#include "clips/recorder.h"

namespace {

using Opt = std::optional<std::string>;

// Each stored setting arrives as an optional string and falls back to its default when it is
// absent or not accepted. These cases pin down which texts count as valid.
TEST(ClipsRules, StoredSettingsFollowTheirReadRules) {
  // A leading '+' is accepted, but a leading space or minus is not. 45 parses as a number but is
  // not one of the offered choices, so it gives the default 30. A number too large for 32 bits
  // also gives 30 instead of wrapping.
  const std::pair<Opt, uint32_t> seconds[] = {{std::nullopt, 30}, {"45", 30},   {"-30", 30}, {" 30", 30},
                                              {"+60", 60},        {"120", 120}, {"15", 15},  {"99999999999", 30}};
  for (const auto& [v, want] : seconds) EXPECT_EQ(read_clips_seconds(v), want) << v.value_or("<none>");
  // Of the frame rates tried, only 30 is kept (also written as "+30"). 59, empty text and an
  // absent value all give 60.
  const std::pair<Opt, uint32_t> fps[] = {{std::nullopt, 60}, {"59", 60}, {"30", 30}, {"+30", 30}, {"", 60}};
  for (const auto& [v, want] : fps) EXPECT_EQ(read_clips_fps(v), want) << v.value_or("<none>");
  // Quality is lowercased, so "High" reads as "high". An absent value defaults to "high".
  EXPECT_EQ(read_clips_quality(Opt("High")), "high");
  EXPECT_EQ(read_clips_quality(Opt("balanced")), "balanced");
  EXPECT_EQ(read_clips_quality(std::nullopt), "high");
  // The enabled flag is on only for the text "1": "true" and an absent value both read as off.
  EXPECT_FALSE(read_clips_enabled(Opt("true")));
  EXPECT_TRUE(read_clips_enabled(Opt("1")));
  EXPECT_FALSE(read_clips_enabled(std::nullopt));
  // read_default_on is off only for "0". "00" still reads as on, so the value is matched as text
  // rather than parsed as the number zero; empty and absent text are on too.
  for (const char* on : {"", "00", "1", "yes"}) EXPECT_TRUE(read_default_on(Opt(on))) << on;
  EXPECT_FALSE(read_default_on(Opt("0")));
  EXPECT_TRUE(read_default_on(std::nullopt));
  // read_default_off mirrors this: "1" is on and "true" is off.
  EXPECT_TRUE(read_default_off(Opt("1")));
  EXPECT_FALSE(read_default_off(Opt("true")));
  // Hotkeys are stored as "mods:vk". "0:113" is read as given, while "1:27" and unparsable text
  // both fall back to kDefaultClipHotkey.
  EXPECT_EQ(read_clips_hotkey(Opt("0:113")), (Hotkey{0, 113}));
  EXPECT_EQ(read_clips_hotkey(Opt("1:27")), kDefaultClipHotkey);
  EXPECT_EQ(read_clips_hotkey(Opt("junk")), kDefaultClipHotkey);
  // An empty stored folder counts as no choice, so the default folder rule applies.
  EXPECT_EQ(read_clips_dir(Opt("")), std::nullopt);
  EXPECT_EQ(read_clips_dir(Opt("/media/clips")), std::filesystem::path("/media/clips"));
}

// Without a chosen folder, clips go into a fixed subfolder of videos_dir; a set clips_dir replaces
// it as it stands. The replay segments and the thumbnails live in subfolders of local_data_dir
// instead.
TEST(ClipsRules, StatusRecordFollowsTheFolderRule) {
  ClipsPlatform p;
  ClipsSettings s;
  p.videos_dir = "/home/a/Videos";
  EXPECT_EQ(resolve_clips_folder(p, s), "/home/a/Videos/Quellarc Clips");
  s.clips_dir = "/data/clips";
  EXPECT_EQ(resolve_clips_folder(p, s), "/data/clips");
  p.local_data_dir = "/home/a/.local/share/app";
  EXPECT_EQ(replay_dir(p), "/home/a/.local/share/app/replay");
  EXPECT_EQ(clip_thumbs_dir(p), "/home/a/.local/share/app/clip-thumbs");
  // An encoder that has not been probed yet has no display name.
  EXPECT_EQ(encoder_display_name(ClipEncoder::Unprobed), std::nullopt);
}

// Names take the form "<game> <date> <time>.mp4", with an optional " (n)" before the date.
// Forbidden and control characters become spaces, runs of whitespace collapse to one space, the
// ends are trimmed, and a name left empty becomes "Clip".
TEST(ClipsRules, FileNamesAreCleanedCutAndNumberedDistinctly) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so 125 and 2 give 2025-03 in the expected
  // names.
  t.tm_year = 125;
  t.tm_mon = 2;
  t.tm_mday = 1;
  t.tm_hour = 20;
  t.tm_min = 15;
  t.tm_sec = 7;
  const std::pair<std::string, std::string> cases[] = {
      {"Racer", "Racer 2025-03-01 20-15-07.mp4"},
      {"A<B>:C?", "A B C 2025-03-01 20-15-07.mp4"},
      {"<>:\"/\\|?*", "Clip 2025-03-01 20-15-07.mp4"},
      {"  Half\tLife \n 2 ", "Half Life 2 2025-03-01 20-15-07.mp4"},
      {"Ctl\x01\x7f"
       "x",
       "Ctl x 2025-03-01 20-15-07.mp4"},
      {"Über\xC2\x85Spiel", "Über Spiel 2025-03-01 20-15-07.mp4"},
      {"", "Clip 2025-03-01 20-15-07.mp4"},
  };
  // The input name is streamed so a failing case shows which one it was.
  for (const auto& [name, want] : cases) EXPECT_EQ(clip_file_name(name, t), want) << name;
  // A number is written as " (2)" between the cleaned name and the timestamp.
  EXPECT_EQ(clip_file_name("Racer", t, 2), "Racer (2) 2025-03-01 20-15-07.mp4");

  // 60 characters and more: the number survives the cut, so every candidate differs.
  const std::string long_name(75, 'x');
  // Twelve numbered names built from one over-long base must all differ; a repeated name makes the
  // set insert return false.
  std::set<std::string> seen;
  for (uint32_t n = 1; n <= 12; ++n) EXPECT_TRUE(seen.insert(clip_file_name(long_name, t, n)).second) << n;
  // A 75-character name is cut to 60 characters before the timestamp.
  EXPECT_EQ(clip_file_name(long_name, t), std::string(60, 'x') + " 2025-03-01 20-15-07.mp4");
  // With a number, the name is cut further so that name and number together stay at 60: 55
  // characters plus " (10)" (5 characters).
  EXPECT_EQ(clip_file_name(long_name, t, 10), std::string(55, 'x') + " (10) 2025-03-01 20-15-07.mp4");
  std::string umlauts;
  for (int i = 0; i < 70; ++i) umlauts += "ä";  // cut by characters, not bytes
  // Each 'ä' takes two bytes in UTF-8, so 60 kept characters make 120 bytes, plus the 24-byte
  // suffix holding the space, date, time and extension.
  EXPECT_EQ(clip_file_name(umlauts, t).size(), 60 * 2 + std::string(" 2025-03-01 20-15-07.mp4").size());
}

// parse_clip_probe reads ffmpeg's info text. It takes the Duration field as hours:minutes:seconds
// and the WxH size from the first Video stream line.
TEST(ClipsRules, ProbeOutputGivesDurationAndSize) {
  const std::string ffmpeg_out =
      "Input #0, mov,mp4, from 'x.mp4':\n  Duration: 00:00:29.03, start: 0.000000, bitrate: 5000 kb/s\n"
      "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(progressive), 1280x720, 30 fps\r\n"
      "  Stream #0:1: Video: mjpeg, 640x360\n";
  // The first Video line ends in \r\n and its 1280x720 still parses; the later stream's 640x360 is
  // not used.
  auto p = parse_clip_probe(ffmpeg_out);
  EXPECT_DOUBLE_EQ(p.duration, 29.03);
  ASSERT_TRUE(p.size);
  EXPECT_EQ(*p.size, std::make_pair(int64_t{1280}, int64_t{720}));

  // 01:02:03.5 traces as 3600 + 120 + 3 + 0.5 = 3723.5 seconds.
  EXPECT_DOUBLE_EQ(parse_clip_probe("Duration: 01:02:03.5, x").duration, 3723.5);
  // A duration of N/A, or no Duration field at all, yields 0 rather than an error.
  EXPECT_DOUBLE_EQ(parse_clip_probe("Duration: N/A, start").duration, 0);
  EXPECT_DOUBLE_EQ(parse_clip_probe("nothing").duration, 0);
  // No WxH pair is read from the first line's hex tag, and the 1x1 on the second line is never
  // reached, so no size comes back.
  EXPECT_FALSE(parse_clip_probe("Video: h264 (0x31637661)\nVideo: 1x1").size);  // only the first Video line
  // A duration alone gives no size.
  EXPECT_FALSE(parse_clip_probe("Duration: 00:00:01.00").size);
}

// Each concat line wraps the path in single quotes. An apostrophe closes the quote, adds an
// escaped apostrophe and reopens the quote; backslashes stay as they are.
TEST(ClipsRules, ConcatListQuotesApostrophesAndKeepsBackslashes) {
  EXPECT_EQ(concat_list_line("/tmp/replay/save-1/000.ts"), "file '/tmp/replay/save-1/000.ts'\n");
  EXPECT_EQ(concat_list_line("/tmp/Tom's/a\\b.ts"), "file '/tmp/Tom'\\''s/a\\b.ts'\n");
}

TEST(ClipsRules, CaptureOutputFollowsTheGameWindow) {
  // Each rectangle is left, top, right, bottom, so the second output spans 1920 to 4480 across and
  // 0 to 1440 down.
  const std::vector<CaptureOutput> two = {{0, {0, 0, 1920, 1080}}, {1, {1920, 0, 4480, 1440}}};
  using R = std::optional<CaptureRect>;
  EXPECT_EQ(choose_capture_output(two, R{{1920, 0, 4480, 1440}}), 1u);          // full screen on the second
  EXPECT_EQ(choose_capture_output(two, R{{1921, 1, 4479, 1439}}), 1u);          // 1-pixel border still covers
  EXPECT_EQ(find_output_for_window(two, {1923, 0, 4480, 1440}), std::nullopt);  // a 3-pixel gap does not
  EXPECT_EQ(choose_capture_output(two, R{{2000, 100, 2800, 700}}), 1u);         // windowed: by its centre
  EXPECT_EQ(choose_capture_output(two, std::nullopt), 0u);                      // the desktop origin's
  // The result is the output's own id (3), not its position in the list. The only output is chosen
  // even though it does not contain the origin.
  EXPECT_EQ(choose_capture_output({{3, {100, 0, 200, 100}}}, std::nullopt), 3u);
  // An empty list gives 0 rather than failing.
  EXPECT_EQ(choose_capture_output({}, std::nullopt), 0u);
  // grab_area keeps the origin and drops one pixel from the odd width 1365 and the odd height 767.
  const GrabArea a = grab_area({10, 20, 10 + 1365, 20 + 767});
  EXPECT_EQ(a.width, 1364);
  EXPECT_EQ(a.height, 766);
  EXPECT_EQ(a.x, 10);
}

TEST(ClipsRules, ToastGoesToTheTopRightOfTheRecordedMonitor) {
  // With no capture rect given, the toast goes on the first monitor, the only one whose flag is
  // set here.
  const std::vector<MonitorGeometry> monitors = {{{0, 0, 1920, 1080}, 1, true}, {{1920, 0, 4480, 1440}, 1.5, false}};
  auto p = place_clip_toast(monitors, CaptureRect{1920, 0, 4480, 1440});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->width, 570u);
  EXPECT_EQ(p->height, 180u);
  // Traced: right edge 4480 − width 570 − margin 30 = 3880.
  EXPECT_EQ(p->x, 4480 - 570 - 30);
  EXPECT_EQ(p->y, 30);
  p = place_clip_toast(monitors, std::nullopt);
  EXPECT_EQ(p->x, 1920 - 380 - 20);
  EXPECT_EQ(p->y, 20);
  // No monitors means no placement.
  EXPECT_FALSE(place_clip_toast({}, std::nullopt));
}

// AudioPacer hands out 48 kHz audio by clock time after a 0.12 s delay. A frame is 8 bytes,
// matching the f32le stereo input in the command line; captured bytes go out first and silence
// pads up to the due count.
TEST(ClipsRules, SoundIsPacedByTheClockWithSilenceAndABoundedBacklog) {
  AudioPacer pacer;
  EXPECT_TRUE(pacer.take_due(100'000).empty());  // still inside the 0.12 s delay
  // One second later with nothing captured: 48,000 frames of silence (minus the delay).
  std::string chunk = pacer.take_due(1'120'000);
  EXPECT_EQ(chunk.size(), 48'000u * 8);
  EXPECT_EQ(chunk.find_first_not_of('\0'), std::string::npos);
  // Captured sound comes first, silence fills the rest.
  pacer.captured(std::string(80, '\x7f'));
  // 1,000,000 / 48,000 is 20 in integer math, so the clock advances 400 + 1000 µs. That covers
  // about 67 frames, more than the 10 frames (80 bytes) captured.
  chunk = pacer.take_due(1'120'000 + 1'000'000 / 48'000 * 20 + 1000);
  ASSERT_GE(chunk.size(), 80u);
  EXPECT_EQ(chunk.substr(0, 80), std::string(80, '\x7f'));
  // A device faster than the clock: the backlog is cut to an eighth of a second.
  pacer.captured(std::string(200'000 + 3, '\x01'));
  (void)pacer.take_due(1'200'000);
  // 200,000 bytes are 25,000 whole frames plus 3 stray bytes. The queue is cut to
  // kAudioBacklogKeep bytes, and the 3 extra bytes remain on top of that.
  EXPECT_EQ(pacer.queued_bytes(), kAudioBacklogKeep + 3);
  EXPECT_EQ(pacer.frames_written(), 51'840u);  // 48,000 × (1.2 s − 0.12 s)
}

// read_ffmpeg_log reads the pipe to its end and splits lines, dropping the \r. It keeps the newest
// 20 lines, including an unterminated last one; the tail here joins the newest three, newest
// first, with " | ".
TEST(ClipsRules, FfmpegLogKeepsTheNewest20AndReadsPastBadBytes) {
  auto log = std::make_shared<FfmpegLog>();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string text;
  for (int i = 0; i < 25; ++i) text += "line " + std::to_string(i) + (i == 10 ? "\xff\xfe" : "") + "\r\n";
  text += "last without end";
  ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fds[1]);
  // The write end was closed, so the read reaches end of file and returns once the pipe is
  // drained.
  read_ffmpeg_log(log, fds[0]);
  EXPECT_EQ(ffmpeg_log_tail(*log), "last without end | line 24 | line 23");
  // lines is guarded by log->mutex, so the direct check takes the lock.
  MutexLock lock(log->mutex);
  EXPECT_EQ(log->lines.size(), 20u);
  EXPECT_EQ(log->lines.front(), "line 6");
}

// record_command_line builds ffmpeg's arguments in a fixed order. First come X11 capture of the
// area and raw float stereo audio from stdin when audio is on, then the encoder arguments, then a
// wrapping segment muxer of 2-second MPEG-TS files in replay_dir.
TEST(ClipsRules, RecordCommandLineForX11AndEachEncoder) {
  RecordOptions o;
  o.display = ":99";
  // Unlike CaptureRect, this area holds x, y, width and height: it gives size 2560x1440 and input
  // offset +1920,0.
  o.area = {1920, 0, 2560, 1440};
  o.fps = 60;
  o.seconds = 30;
  o.quality = "high";
  o.audio = true;
  o.encoder = ClipEncoder::Nvenc;
  o.replay_dir = "/r";
  const std::vector<std::string> want = {"-hide_banner",
                                         "-loglevel",
                                         "warning",
                                         "-y",
                                         "-f",
                                         "x11grab",
                                         "-framerate",
                                         "60",
                                         "-draw_mouse",
                                         "1",
                                         "-video_size",
                                         "2560x1440",
                                         "-i",
                                         ":99+1920,0",
                                         "-thread_queue_size",
                                         "1024",
                                         "-f",
                                         "f32le",
                                         "-ar",
                                         "48000",
                                         "-ac",
                                         "2",
                                         "-i",
                                         "pipe:0",
                                         "-map",
                                         "0:v",
                                         "-map",
                                         "1:a",
                                         "-c:v",
                                         "h264_nvenc",
                                         "-preset",
                                         "p4",
                                         "-tune",
                                         "ll",
                                         "-rc",
                                         "vbr",
                                         "-cq",
                                         "19",
                                         "-b:v",
                                         "30M",
                                         "-maxrate",
                                         "50M",
                                         "-bufsize",
                                         "50M",
                                         "-forced-idr",
                                         "1",
                                         "-g",
                                         "120",
                                         "-force_key_frames",
                                         "expr:gte(t,n_forced*2)",
                                         "-c:a",
                                         "aac",
                                         "-b:a",
                                         "192k",
                                         "-f",
                                         "segment",
                                         "-segment_time",
                                         "2",
                                         "-segment_wrap",
                                         "18",
                                         "-reset_timestamps",
                                         "1",
                                         "-segment_format",
                                         "mpegts",
                                         "/r/seg_%03d.ts"};
  // -g 120 is two seconds at 60 fps, the same spacing as the forced key frames and the 2-second
  // segments. With 30 seconds, the segments wrap at 18.
  EXPECT_EQ(record_command_line(o), want);

  // The second case: no audio, VAAPI, balanced quality and 120 seconds.
  o.audio = false;
  o.encoder = ClipEncoder::Vaapi;
  o.quality = "balanced";
  o.seconds = 120;
  auto a = record_command_line(o);
  // For VAAPI, the device option follows the four leading log and overwrite arguments and comes
  // before the capture input.
  EXPECT_EQ(std::vector<std::string>(a.begin() + 4, a.begin() + 6),
            (std::vector<std::string>{"-vaapi_device", "/dev/dri/renderD128"}));
  // -nostdin is present here and absent from the audio case above, where stdin feeds pipe:0.
  EXPECT_NE(std::find(a.begin(), a.end(), "-nostdin"), a.end());
  // Frames are converted to nv12 and uploaded through a filter.
  EXPECT_NE(std::find(a.begin(), a.end(), "format=nv12,hwupload"), a.end());
  // 120 seconds wraps at 63 segments.
  EXPECT_EQ(*(std::find(a.begin(), a.end(), "-segment_wrap") + 1), "63");
  // With audio off, no aac encoder is named.
  EXPECT_EQ(std::find(a.begin(), a.end(), "aac"), a.end());
  // encoder_args can be checked on its own: balanced x264 uses CRF 24 capped at 25M.
  EXPECT_EQ(encoder_args(ClipEncoder::X264, "balanced"),
            (std::vector<std::string>{"-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-crf", "24",
                                      "-maxrate", "25M", "-bufsize", "25M", "-pix_fmt", "yuv420p"}));
  // All five pairs fit seconds / 2 + 3 in integer math. For example, 15 gives 7 + 3 = 10, and 120
  // gives 60 + 3 = 63.
  for (auto [s, w] : {std::pair{15u, 10u}, {30u, 18u}, {60u, 33u}, {90u, 48u}, {120u, 63u}})
    EXPECT_EQ(segment_wrap(s), w);
}

}  // namespace
