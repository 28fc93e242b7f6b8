/*
 * Saves the last seconds of the replay buffer as an MP4 clip. A request snapshots the recorder
 * state under the clips lock and counts one pending save; the file step then picks finished
 * MPEG-TS segments from the replay folder, copies them aside, joins them with ffmpeg's concat
 * demuxer while a second ffmpeg cuts a thumbnail, probes the result, and the row is inserted. The
 * hotkey path runs the write on a named thread with toasts and beeps, while save_clip_now runs it
 * on the caller's thread. Each accepted request reaches finish_pending once, whatever its outcome,
 * which keeps pending_saves and the status in step.
 */
#include "clips/clip_save.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <thread>

#include "app/app_state.h"
#include "base/log.h"
#include "base/os_error.h"
#include "base/named_thread.h"
#include "base/text_util.h"
#include "base/subprocess.h"
#include "clips/clip_toast.h"
#include "clips/recorder.h"
#include "db/sql_transaction.h"
#include "hotkey/hotkey_service.h"

namespace fs = std::filesystem;

namespace {

// Counted in UTF-8 characters, not bytes, and including any " (n)" suffix.
constexpr size_t kNameMaxChars = 60;
// One segment's length as the thumbnail arithmetic assumes it.
constexpr double kSegmentSeconds = 2;
// Polled every 80 ms, so at most 35 checks before the save goes on anyway.
constexpr auto kSegmentWait = std::chrono::milliseconds(2800);
constexpr auto kSegmentPoll = std::chrono::milliseconds(80);

// Held from the first step of writing a clip to the overlap bookkeeping: one clip at a time.
Mutex g_clip_save_mutex;

// Times before the epoch clamp to 0, so the thumbnail name is never negative.
int64_t unix_ms(WallTime t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  return std::max<int64_t>(ms, 0);
}

// Each element holds one character's bytes: "Zoë" gives "Z", "o" and the two-byte "ë". Expects the
// valid UTF-8 that utf8_make_valid yields, since each step is utf8_char_len's length alone.
std::vector<std::string> utf8_chars(std::string_view s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    const size_t n = utf8_char_len(s, i);
    out.emplace_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// Single bytes: ASCII controls, DEL and the characters Windows forbids in file names; two bytes:
// the C1 controls.
bool forbidden_char(std::string_view ch) {
  if (ch.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(ch[0]);
    return c < 32 || c == 127 || std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos;
  }
  // U+0080 … U+009F, the C1 controls.
  return ch.size() == 2 && static_cast<unsigned char>(ch[0]) == 0xC2 && static_cast<unsigned char>(ch[1]) < 0xA0;
}

// Example: "Half-Life: Alyx\t\n" has its colon, tab and newline turned into blanks, then the runs
// of white space collapse and the ends drop, giving "Half-Life Alyx".
std::string clean_name(std::string_view raw) {
  std::string spaced;
  for (const auto& ch : utf8_chars(utf8_make_valid(raw))) spaced += forbidden_char(ch) ? std::string(" ") : ch;
  // Split at white space, join with one blank.
  std::string joined;
  size_t i = 0;
  const std::string_view s(spaced);
  while (i < s.size()) {
    if (size_t w = unicode_space_len(s, i)) {
      i += w;
      continue;
    }
    size_t j = i;
    while (j < s.size() && unicode_space_len(s, j) == 0) j += utf8_char_len(s, j);
    if (!joined.empty()) joined += ' ';
    joined.append(s.substr(i, j - i));
    i = j;
  }
  return joined;
}

// The whole string must parse: "12.5x" and "" both give nothing.
std::optional<double> read_number(std::string_view s) {
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// parse_clip_probe uses this on both halves of a token such as "1920x1080".
std::optional<int64_t> read_i64(std::string_view s) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// The failure text for a failed join: trailing line breaks are cut first, so "a\nb\r\n" gives "b".
std::string last_line(std::string_view text) {
  std::string t = utf8_make_valid(text);
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  const size_t nl = t.rfind('\n');
  std::string line = nl == std::string::npos ? t : t.substr(nl + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Every save ends here, whatever its outcome: one fewer pending, and the status back once the
// last one is done.
void finish_pending(AppHandle& app) {
  auto c = clips_of(app);
  {
    MutexLock lock(c->mutex);
    const uint32_t before = c->pending_saves;
    c->pending_saves = before > 0 ? before - 1 : 0;
    // before <= 1 covers this being the last save (1) and a stray call (0, clamped at zero above);
    // a status other than "saving", set meanwhile, is left as it is.
    if (before <= 1 && c->status == "saving") c->status = c->recorder ? "recording" : "waiting";
  }
  // Emitted after the lock is released, even when nothing changed.
  emit_clips_state(app);
}

// A platform beep hook, when set, replaces the hotkey service's beep.
void beep(Clips& c) {
  if (c.platform.beep)
    c.platform.beep();
  else
    hotkey_beep();
}

// Steps up to the overlap bookkeeping, under the clip save lock: the file, its probe and its
// thumbnail; the row to insert.
AppResult<NewClipRow> write_clip_file(Clips& c, const ClipSaveJob& job) {
  auto ffmpeg = clips_find_ffmpeg(c);
  if (!ffmpeg) return message_error("FFmpeg fehlt in dieser Installation.");
  const std::time_t t = std::chrono::system_clock::to_time_t(job.requested_at);
  std::tm local{};
  localtime_r(&t, &local);
  const std::string name = job.game ? job.game->name : "Clip";
  std::error_code ec;
  fs::path output = job.output_dir / clip_file_name(name, local);
  // Tries Name, then Name (2), (3) and on; a dangling symlink counts as taken because exists
  // follows links and is_symlink does not.
  for (uint32_t n = 2; fs::exists(output, ec) || fs::is_symlink(output, ec); ++n)
    output = job.output_dir / clip_file_name(name, local, n);
  const int64_t ms = unix_ms(job.requested_at);
  // Named by the request time in milliseconds, in the shared thumbnail folder rather than next to
  // the video.
  const fs::path thumb = clip_thumbs_dir(c.platform) / fmt::format("{}.jpg", ms);

  std::optional<WallTime> overlap_limit;
  {
    MutexLock lock(c.mutex);
    // The limit is read once; with no_overlap off it stays empty and every segment may repeat in
    // later clips.
    if (c.settings.no_overlap) overlap_limit = c.last_clip_end;
  }
  // Wait for the segment being written at the request to be finished.
  const auto deadline = std::chrono::steady_clock::now() + kSegmentWait;
  // The segment newest at the request was still open; once another one is newest, it is complete.
  while (std::chrono::steady_clock::now() < deadline) {
    if (scan_replay_segments(job.replay_dir) != job.newest_segment) break;
    std::this_thread::sleep_for(kSegmentPoll);
  }
  // The clip ends at that segment's modification time, or at the request plus 2 s when no segment
  // existed then.
  WallTime clip_end = job.requested_at + std::chrono::seconds(2);
  if (job.newest_segment)
    if (auto m = segment_mtime(*job.newest_segment)) clip_end = *m;

  // Only segments written since this recording started; stable_sort keeps listing order for equal
  // times.
  auto candidates = collect_ts_segments(job.replay_dir, job.recording_since);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  if (!candidates.empty()) candidates.pop_back();  // the one ffmpeg is writing
  std::vector<fs::path> kept;
  for (const auto& [time, path] : candidates) {
    auto m = segment_mtime(path);
    if (!m || *m > clip_end) continue;
    // Not newer than the previous clip's end means it was already in that clip; an equal time is
    // left out too.
    if (overlap_limit && !(*m > *overlap_limit)) continue;
    kept.push_back(path);
  }
  // Keeps the newest job.seconds/2 segments, at least one: 30 s keeps 15, 1 s keeps 1; the oldest
  // extras are erased from the front.
  const size_t wanted = std::max<uint32_t>(job.seconds / 2, 1);
  if (kept.size() > wanted) kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(wanted));
  if (kept.empty())
    return message_error(overlap_limit ? "Seit dem letzten Clip ist nichts Neues aufgenommen worden."
                                       : "Der Puffer ist noch leer. Warte ein paar Sekunden nach dem Spielstart.");

  // A folder per request time; remove_all first clears one left by an earlier save with the same
  // millisecond.
  const fs::path temp = job.replay_dir / fmt::format("save-{}", ms);
  fs::remove_all(temp, ec);
  // create_directories gives false without error when the folder exists; only a set ec is a
  // failure.
  if (!fs::create_directories(temp, ec) && ec) return message_error(os_error_text(ec.value()));
  std::string list;
  for (size_t i = 0; i < kept.size(); ++i) {
    // Numbered copies keep the sorted order in their names: 000.ts, 001.ts, and so on.
    const fs::path copy = temp / fmt::format("{:03}.ts", i);
    if (!fs::copy_file(kept[i], copy, fs::copy_options::overwrite_existing, ec))
      return message_error(fmt::format("Segment nicht lesbar: {}", os_error_text(ec.value())));
    list += concat_list_line(copy);
  }
  const fs::path list_file = temp / "list.txt";
  {
    std::ofstream out(list_file, std::ios::binary);
    out << list;
    // errno may be 0 after a stream failure; EIO is reported then.
    if (!out.flush()) return message_error(os_error_text(errno ? errno : EIO));
  }
  if (!fs::create_directories(output.parent_path(), ec) && ec)
    return message_error(fmt::format("Clip-Ordner nicht anlegbar: {}", os_error_text(ec.value())));

  // The thumbnail is the frame at half the clip's length; taken from the segment copy that holds
  // it, it is made while ffmpeg joins the clip instead of after it (the save's critical path).
  fs::create_directories(thumb.parent_path(), ec);
  // With 5 segments: half is 5 s, middle is min(4, 2) = 2, offset is 5 - 4 = 1.0, so the frame 1 s
  // into 002.ts. With 1 segment: middle 0, offset 1.0.
  const double half = static_cast<double>(kept.size()) * kSegmentSeconds / 2;
  const size_t middle = std::min(kept.size() - 1, static_cast<size_t>(half / kSegmentSeconds));
  // Decoded from the segment's start (a seek into a short MPEG-TS file may find no frame); kept
  // off its very end, where the last frame may already lie before the offset.
  const double offset = std::clamp(half - static_cast<double>(middle) * kSegmentSeconds, 0.0, kSegmentSeconds - 0.1);
  std::optional<AppResult<SubprocessResult>> thumbed;
  // Captures locals by reference; no return lies before its join below, so they outlive the
  // thread.
  std::thread thumbnailer([&] {
    thumbed =
        run_to_end({.program = *ffmpeg,
                    .args = {"-hide_banner", "-loglevel", "error", "-y", "-i",
                             (temp / fmt::format("{:03}.ts", middle)).string(), "-ss", fmt::format("{:.2f}", offset),
                             "-frames:v", "1", "-vf", "scale=640:-2", "-q:v", "4", thumb.string()}});
  });
  // -safe 0 allows absolute paths in the list; -c copy joins without re-encoding, and +faststart
  // puts the index at the file's front.
  auto joined = run_to_end({.program = *ffmpeg,
                            .args = {"-hide_banner", "-loglevel", "error", "-y", "-f", "concat", "-safe", "0", "-i",
                                     list_file.string(), "-c", "copy", "-movflags", "+faststart", output.string()},
                            .out = ChildStream::Pipe,
                            .err = ChildStream::Pipe});
  // The probe runs while the thumbnail may still be decoding; both read nothing the other writes.
  ClipProbe probe;
  // ffmpeg with only an input prints the stream details to standard error, which is all that is
  // read; its exit status is not checked.
  if (joined && exit_code_of(joined->status) == 0)
    if (auto probed = run_to_end({.program = *ffmpeg,
                                  .args = {"-hide_banner", "-i", output.string()},
                                  .out = ChildStream::Pipe,
                                  .err = ChildStream::Pipe}))
      probe = parse_clip_probe(probed->err);
  thumbnailer.join();
  // ffmpeg can end with 0 without having written a frame.
  bool has_thumb = thumbed && *thumbed && exit_code_of((*thumbed)->status) == 0 && fs::exists(thumb, ec);
  fs::remove_all(temp, ec);
  if (!joined || exit_code_of(joined->status) != 0) {
    // Nothing was at `output` before the join: what a failed join left there is a broken clip.
    fs::remove(output, ec);
    // The thumbnail goes too, so a failed save leaves no image without a clip.
    fs::remove(thumb, ec);
    if (!joined) return std::unexpected(joined.error());
    return message_error(fmt::format("Clip konnte nicht geschrieben werden: {}", last_line(joined->err)));
  }
  // ec decides below: a failed size query records 0 bytes.
  const auto size = fs::file_size(output, ec);

  {
    MutexLock lock(c.mutex);
    // Only while the same recording runs; max keeps the mark from moving back when a save with an
    // earlier end finishes later.
    if (c.recorder && c.recorder->replay_dir == job.replay_dir)
      c.last_clip_end = c.last_clip_end ? std::max(*c.last_clip_end, clip_end) : clip_end;
  }

  NewClipRow row;
  row.file_path = utf8_make_valid(output.string());
  if (has_thumb) row.thumb_path = utf8_make_valid(thumb.string());
  if (job.game) {
    row.game_name = job.game->name;
    row.title_id = job.game->title_id;
    row.platform = job.game->platform;
    row.app_id = job.game->app_id;
    row.session_id = job.game->session_id;
  }
  // Whole seconds, unlike the thumbnail's millisecond name.
  row.created_at = std::chrono::duration_cast<std::chrono::seconds>(job.requested_at.time_since_epoch()).count();
  row.duration_seconds = probe.duration;
  row.size_bytes = ec ? 0 : static_cast<int64_t>(size);
  if (probe.size) {
    row.width = probe.size->first;
    row.height = probe.size->second;
  }
  return row;
}

}  // namespace

// n below 2 adds no suffix; a 70-character name keeps its first 60 characters, and with n = 3 the
// " (3)" suffix leaves room for 56.
std::string clip_file_name(std::string_view name, const std::tm& local, uint32_t n) {
  std::string cleaned = clean_name(name);
  const std::string suffix = n >= 2 ? fmt::format(" ({})", n) : std::string();
  auto chars = utf8_chars(cleaned);
  const size_t room = kNameMaxChars > suffix.size() ? kNameMaxChars - suffix.size() : 0;
  const size_t keep = n >= 2 ? std::min(chars.size(), room) : std::min(chars.size(), kNameMaxChars);
  std::string base;
  for (size_t i = 0; i < keep; ++i) base += chars[i];
  // A cut can leave a blank at the end.
  while (!base.empty() && base.back() == ' ') base.pop_back();
  // A name of only forbidden characters or blanks falls back to "Clip".
  if (base.empty()) base = "Clip";
  return fmt::format("{}{} {:%Y-%m-%d %H-%M-%S}.mp4", base, suffix, local);
}

std::string concat_list_line(const fs::path& path) {
  std::string quoted;
  for (char ch : path.string()) {
    if (ch == '\'')
      quoted += "'\\''";
    else
      quoted += ch;
  }
  return fmt::format("file '{}'\n", quoted);
}

// "Duration: 00:01:02.50, start: …" leaves "00:01:02.50", split into 0, 1 and 2.5, giving 62.5 s.
// A later "Duration: " cuts the text short; "N/A" gives no three parts, so duration keeps its
// default.
ClipProbe parse_clip_probe(std::string_view err_raw) {
  const std::string err = utf8_make_valid(err_raw);
  ClipProbe p;
  constexpr std::string_view kDuration = "Duration: ";
  if (size_t at = err.find(kDuration); at != std::string::npos) {
    std::string_view rest = std::string_view(err).substr(at + kDuration.size());
    if (size_t next = rest.find(kDuration); next != std::string_view::npos) rest = rest.substr(0, next);
    rest = rest.substr(0, rest.find(','));
    rest = trim_unicode_space(rest);
    std::vector<double> parts;
    size_t start = 0;
    while (true) {
      const size_t colon = rest.find(':', start);
      if (auto v = read_number(rest.substr(start, colon == std::string_view::npos ? rest.npos : colon - start)))
        parts.push_back(*v);
      if (colon == std::string_view::npos) break;
      start = colon + 1;
    }
    if (parts.size() == 3) p.duration = parts[0] * 3600 + parts[1] * 60 + parts[2];
  }
  size_t line_start = 0;
  // Stops at the first line naming a video stream, found size or not; its first token, split at
  // commas and blanks, whose parts before and after the x are both whole integers gives the size,
  // as 1920x1080.
  while (line_start <= err.size()) {
    size_t nl = err.find('\n', line_start);
    std::string_view line =
        std::string_view(err).substr(line_start, nl == std::string::npos ? err.npos : nl - line_start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find("Video:") != std::string_view::npos) {
      size_t i = 0;
      while (i <= line.size()) {
        size_t j = line.find_first_of(", ", i);
        std::string_view token = line.substr(i, j == std::string_view::npos ? line.npos : j - i);
        if (size_t x = token.find('x'); x != std::string_view::npos) {
          auto w = read_i64(token.substr(0, x));
          auto h = read_i64(token.substr(x + 1));
          if (w && h) {
            p.size = std::make_pair(*w, *h);
            break;
          }
        }
        if (j == std::string_view::npos) break;
        i = j + 1;
      }
      break;
    }
    if (nl == std::string::npos) break;
    line_start = nl + 1;
  }
  return p;
}

// Nanosecond modification time, so segments written within the same second still order.
std::optional<WallTime> segment_mtime(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                 std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// Newest .ts by modification time; >= lets a later-listed file win a tie. Nothing when the folder
// is unreadable or holds no segment.
std::optional<fs::path> scan_replay_segments(const fs::path& dir) {
  std::optional<std::pair<WallTime, fs::path>> best;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".ts") continue;
    auto m = segment_mtime(it->path());
    if (!m) continue;
    if (!best || *m >= best->first) best = std::make_pair(*m, it->path());
  }
  if (!best) return std::nullopt;
  return best->second;
}

// Unsorted; write_clip_file sorts the result itself.
std::vector<std::pair<WallTime, fs::path>> collect_ts_segments(const fs::path& dir, WallTime lower_bound) {
  std::vector<std::pair<WallTime, fs::path>> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".ts") continue;
    auto m = segment_mtime(it->path());
    if (m && *m >= lower_bound) out.emplace_back(*m, it->path());
  }
  return out;
}

AppResult<ClipSaveJob> request_clip_save(AppHandle& app) {
  auto c = clips_of(app);
  ClipSaveJob job;
  {
    // Checks and snapshot share one lock, so the job matches the recorder at request time; at most
    // 3 saves may be pending.
    MutexLock lock(c->mutex);
    if (!c->settings.enabled) return message_error("Clips sind ausgeschaltet.");
    if (!c->recorder) return message_error("Gerade läuft kein Spiel. Der Puffer nimmt nur während eines Spiels auf.");
    if (c->pending_saves >= 3) return message_error("Es warten schon mehrere Clips aufs Speichern.");
    job.newest_segment = scan_replay_segments(c->recorder->replay_dir);
    job.requested_at = std::chrono::system_clock::now();
    job.game = c->game;
    job.replay_dir = c->recorder->replay_dir;
    job.recording_since = c->recorder->started_wall;
    job.output_dir = resolve_clips_folder(c->platform, c->settings);
    job.capture_rect = c->capture_rect;
    job.seconds = c->settings.seconds;
    job.toasts = c->settings.toasts;
    // Numbers this save among those pending: the second one's toast reads "2. Clip wird
    // gespeichert …".
    job.sequence = ++c->pending_saves;
    c->status = "saving";
  }
  emit_clips_state(app);
  return job;
}

AppResult<ClipRecord> write_clip(AppHandle& app, const ClipSaveJob& job) {
  auto c = clips_of(app);
  // An error value to start from; it is overwritten under the lock.
  AppResult<NewClipRow> row = message_error("");
  {
    // Whole file steps run one at a time, so clip ends and the overlap mark are decided save by
    // save; c's own mutex is taken only briefly inside.
    MutexLock save(g_clip_save_mutex);
    row = write_clip_file(*c, job);
  }
  // Outside the global lock and before the database step, so the status leaves "saving" even when
  // the insert fails.
  finish_pending(app);
  if (!row) return std::unexpected(row.error());
  auto state = app.states().get<AppState>();
  if (!state) return message_error("Datenbank nicht bereit.");
  auto record = with_db(*state, [&](Database& db) -> AppResult<ClipRecord> {
    SqlTransaction tx(db);
    if (auto begun = tx.begin("BEGIN IMMEDIATE"); !begun) return std::unexpected(begun.error());
    // The name was free on disk, so a row still naming this path belongs to a video that is gone.
    if (auto stale = delete_clip_rows_at(db, row->file_path); !stale) return std::unexpected(stale.error());
    auto id = insert_clip_row(db, *row);
    if (!id) return std::unexpected(id.error());
    if (auto done = tx.commit(); !done) return std::unexpected(done.error());
    // Read back after the commit, so the caller gets the row as stored, with its id.
    auto back = get_clip_by_id(db, *id);
    if (!back) return std::unexpected(back.error());
    if (!*back) return message_error("Clip nicht gefunden.");
    return std::move(**back);
  });
  if (record) emit_clips_changed(app);
  return record;
}

void emit_clips_error(AppHandle& app, const std::string& text) {
  if (auto events = app.states().get<ClipsEvents>()) events->error(text);
}

void save_clip_job(AppHandle& app, const ClipSaveJob& job) {
  auto c = clips_of(app);
  if (job.toasts)
    show_clip_toast(app, "saving",
                    job.sequence == 1 ? std::string("Clip wird gespeichert …")
                                      : fmt::format("{}. Clip wird gespeichert …", job.sequence),
                    job.game ? job.game->name : std::string(), std::nullopt, job.capture_rect,
                    std::chrono::milliseconds(6000));
  auto record = write_clip(app, job);
  if (!record) {
    const std::string text = record.error().display();
    beep(*c);
    log_warn(fmt::format("Clip nicht gespeichert: {}", text));
    if (job.toasts)
      show_clip_toast(app, "error", "Clip nicht gespeichert", text, std::nullopt, job.capture_rect,
                      std::chrono::milliseconds(3000));
    emit_clips_error(app, text);
    return;
  }
  beep(*c);
  log_info(fmt::format("Clip gespeichert: {} ({:.0f} s)", record->file_path, record->duration_seconds));
  if (job.toasts) {
    const double d = record->duration_seconds;
    // Rounded to whole seconds, non-finite as 0: 62.5 gives 63, shown as 1:03.
    const int64_t s = std::isfinite(d) ? std::llround(d) : 0;
    show_clip_toast(app, "saved", "Clip gespeichert",
                    fmt::format("{} · {}:{:02}", record->game_name.value_or("Clip"), s / 60, s % 60),
                    record->thumb_path, job.capture_rect, std::chrono::milliseconds(2200));
  }
}

AppResult<ClipRecord> save_clip_now(AppHandle& app) {
  auto job = request_clip_save(app);
  if (!job) return std::unexpected(job.error());
  return write_clip(app, *job);
}

void on_clip_hotkey(AppHandle& app) {
  auto job = request_clip_save(app);
  auto c = clips_of(app);
  if (job) {
    // The job is copied into the thread, which outlives this call; app is taken by reference.
    auto started = spawn_named_thread("orrelin-clips-save", [&app, job = *job] { save_clip_job(app, job); });
    // No thread: the save never runs, so it must not stay counted or keep the status "saving".
    if (!started) {
      log_warn(fmt::format("Clip nicht gespeichert: {}", started.error().display()));
      finish_pending(app);
    }
    return;
  }
  const std::string text = job.error().display();
  beep(*c);
  log_warn(fmt::format("Clip nicht gespeichert: {}", text));
  bool toasts = false;
  std::optional<CaptureRect> rect;
  {
    // A failed request gives no job, so the toast setting and capture rect are read here under the
    // lock.
    MutexLock lock(c->mutex);
    toasts = c->settings.toasts;
    rect = c->capture_rect;
  }
  if (toasts)
    show_clip_toast(app, "error", "Clip nicht gespeichert", text, std::nullopt, rect, std::chrono::milliseconds(3000));
  emit_clips_error(app, text);
}
