/*
 * Generates a repeatable play history: 2,000 titles with their store copies, PlayStation entries
 * and Steam store data, then `sessions` sessions drawn over ten years. Everything is written in
 * one transaction with seed 42. add_long_played_title adds one more title with two copies. Its
 * sessions are evenly spaced and use their own seed, 7, so they don't disturb the main history's
 * random stream.
 */
#include "support/play_history.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Leap days are ignored: ten years is 315,360,000 seconds.
constexpr int kTitles = 2'000;
constexpr int64_t kTenYears = 10 * 365 * 86'400;

void must(const AppResult<void>& r) {
  if (!r) throw std::runtime_error(r.error().display());
}

// The target of a session: a platform and an id. For PlayStation the id is the psn_titles rowid.
struct Copy {
  const char* platform;
  int64_t app_id;
};

}  // namespace

// Each title goes in first, because its rowid becomes the title_id of its copies.
void fill_play_history(Database& db, int sessions, int64_t now) {
  std::mt19937_64 rng(42);
  must(db.exec("BEGIN"));
  auto title = db.prepare("INSERT INTO game_titles (name, name_key, created_at) VALUES (?1, ?2, 1)");
  auto game = db.prepare(
      "INSERT INTO games (platform, app_id, name, install_path, library_path, state_flags, installed, size_on_disk,"
      " first_seen_at, updated_at, title_id, external_id) VALUES (?1, ?2, ?3, '/games/x', '/games', 4, ?4, 1000, 1, 1,"
      " ?5, ?6)");
  auto meta = db.prepare(
      "INSERT INTO game_metadata (platform, app_id, store_name, developers, publishers, release_date,"
      " short_description, status, fetched_at) VALUES ('steam', ?1, ?2, 'Dev', 'Pub', '1. Jan. 2020', 'Text', 'ok', "
      "1)");
  auto psn = db.prepare(
      "INSERT INTO psn_titles (np_title_id, title_id, name, category, play_duration_seconds, imported_at,"
      " first_played_at, last_played_at, updated_at) VALUES (?1, ?2, ?3, 'ps5_native_game', ?4, ?5, ?6, ?7, 1)");
  if (!title || !game || !meta || !psn) throw std::runtime_error("prepare");

  std::vector<Copy> copies;
  for (int i = 0; i < kTitles; ++i) {
    std::string name = "Game " + std::to_string(i);
    title->reset();
    title->bind(1, name).bind(2, name);
    must(title->run());
    int64_t tid = db.last_insert_rowid();
    // installed is 0 when i is a multiple of 3 (i = 0, 3, 6, …), so a third of the titles are not
    // installed. Only Epic copies get an external id.
    auto add_game = [&](const char* platform, int64_t app_id) {
      game->reset();
      game->bind(1, platform).bind(2, app_id).bind(3, name).bind(4, int64_t{i % 3 != 0}).bind(5, tid);
      if (std::string(platform) == "epic")
        game->bind(6, "epic-" + std::to_string(app_id));
      else
        game->bind_null(6);
      must(game->run());
      copies.push_back({platform, app_id});
    };
    // i = 1,750 falls in the shared range: it gets Steam app id 11,750 and Epic app id 51,750,
    // both on the same title.
    if (i < 1'400) {
      add_game("steam", 10'000 + i);
    } else if (i < 1'700) {
      add_game("epic", 50'000 + i);
    } else if (i < 1'900) {
      add_game("steam", 10'000 + i);
      add_game("epic", 50'000 + i);
    } else {
      psn->reset();
      // Each PlayStation title has 36,000 seconds of imported time. It was imported a year ago,
      // first played ten years ago and last played a day ago.
      psn->bind(1, "PPSA" + std::to_string(i)).bind(2, tid).bind(3, name).bind(4, int64_t{36'000});
      psn->bind(5, now - 365 * 86'400).bind(6, now - kTenYears).bind(7, now - 86'400);
      must(psn->run());
      copies.push_back({"psn", db.last_insert_rowid()});
    }
    // Store data goes to every title with a Steam copy, keyed by that copy's app id, 10,000 + i.
    if (i < 1'400 || (i >= 1'700 && i < 1'900)) {
      meta->reset();
      meta->bind(1, int64_t{10'000 + i}).bind(2, name + " (Store)");
      must(meta->run());
    }
  }

  auto session = db.prepare(
      "INSERT INTO sessions (platform, app_id, game_name, started_at, ended_at, last_seen_at, duration_seconds,"
      " status, source, device) VALUES (?1, ?2, 'recorded', ?3, ?4, ?4, ?5, 'completed', ?6, ?7)");
  if (!session) throw std::runtime_error("prepare sessions");
  // The draw is over copies, not titles: 1,400 + 300 + 400 + 100 = 2,200 entries. A title on both
  // stores is twice as likely to be picked.
  std::uniform_int_distribution<size_t> pick(0, copies.size() - 1);
  std::uniform_int_distribution<int64_t> when(now - kTenYears, now - 3'600);
  std::uniform_int_distribution<int64_t> length(300, 4 * 3'600);
  // Recorded sessions arrive in time order; 1% are entered by hand later, anywhere in the past.
  std::vector<int64_t> starts(sessions);
  for (auto& start : starts) start = when(rng);
  const int manual = sessions / 100;
  // With 100,000 sessions, manual is 1,000, so 99,000 starts are sorted. Below 100 sessions manual
  // is 0 and all starts are sorted.
  std::sort(starts.begin(), starts.end() - manual);
  for (int i = 0; i < sessions; ++i) {
    const Copy& c = copies[pick(rng)];
    int64_t start = starts[static_cast<size_t>(i)], len = length(rng);
    bool console = std::string(c.platform) == "psn";
    session->reset();
    session->bind(1, c.platform).bind(2, c.app_id).bind(3, start).bind(4, start + len).bind(5, len);
    // The last `manual` sessions are "manual" on any platform. Otherwise PlayStation sessions are
    // "estimated" and store sessions are "live".
    session->bind(6, i >= sessions - manual ? "manual" : console ? "estimated" : "live");
    if (console)
      session->bind(7, "PS5");
    else
      session->bind_null(7);
    must(session->run());
  }
  must(db.exec("COMMIT"));
}

// Uses its own seed, so adding this title leaves the main history's draws unchanged.
int64_t add_long_played_title(Database& db, int sessions, int64_t now) {
  std::mt19937_64 rng(7);
  must(db.exec("BEGIN"));
  auto title = db.prepare("INSERT INTO game_titles (name, name_key, created_at) VALUES ('Long Haul', 'long haul', 1)");
  if (!title) throw std::runtime_error("prepare");
  must(title->run());
  const int64_t tid = db.last_insert_rowid();
  auto game = db.prepare(
      "INSERT INTO games (platform, app_id, name, install_path, library_path, state_flags, installed, size_on_disk,"
      " first_seen_at, updated_at, title_id, external_id) VALUES (?1, ?2, 'Long Haul', '/games/x', '/games', 4, 1,"
      " 1000, 1, 1, ?3, ?4)");
  if (!game) throw std::runtime_error("prepare");
  const Copy copies[] = {{"steam", 90'000}, {"epic", 90'001}};
  for (const Copy& c : copies) {
    game->reset();
    game->bind(1, c.platform).bind(2, c.app_id).bind(3, tid);
    if (std::string(c.platform) == "epic")
      game->bind(4, "epic-long-haul");
    else
      game->bind_null(4);
    must(game->run());
  }
  auto session = db.prepare(
      "INSERT INTO sessions (platform, app_id, game_name, started_at, ended_at, last_seen_at, duration_seconds,"
      " status, source) VALUES (?1, ?2, 'Long Haul', ?3, ?4, ?4, ?5, 'completed', 'live')");
  if (!session) throw std::runtime_error("prepare sessions");
  std::uniform_int_distribution<int64_t> length(300, 4 * 3'600);
  // Spreads the sessions evenly: 10,000 sessions gives a step of 31,536 seconds. The max keeps
  // zero sessions from dividing by zero.
  const int64_t step = kTenYears / std::max(sessions, 1);
  for (int i = 0; i < sessions; ++i) {
    // Every seventh session (i = 0, 7, 14, …) goes to the Epic copy, and the rest to Steam.
    const Copy& c = copies[i % 7 == 0 ? 1 : 0];
    // Lengths are capped at the step minus 60 seconds, so each session ends at least a minute
    // before the next one starts.
    const int64_t start = now - kTenYears + i * step, len = std::min(length(rng), step - 60);
    session->reset();
    session->bind(1, c.platform).bind(2, c.app_id).bind(3, start).bind(4, start + len).bind(5, len);
    must(session->run());
  }
  must(db.exec("COMMIT"));
  return tid;
}
