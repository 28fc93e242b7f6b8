#pragma once
// The common input of every play-time computation: all sessions, oldest start first, each
// resolved to its title, display name and art, and cut at a limit time so that running
// sessions count up to the limit and nothing counts after it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/art_ref.h"
#include "db/sqlite.h"

struct SessionHistoryRow {
  std::string display_name;
  std::string platform;
  std::string source;
  ArtRef art;
  int64_t session_id = 0;
  // The title id; for a session without title the negated session id, so it forms a group of
  // its own that never equals a real title.
  int64_t title_key = 0;
  int64_t app_id = 0;
  int64_t start = 0;
  int64_t end = 0;
  bool operator==(const SessionHistoryRow&) const = default;
};

// The stored times of one session as the cut needs them.
struct StoredSpan {
  int64_t started_at = 0;
  std::optional<int64_t> ended_at;
  int64_t last_seen_at = 0;
  bool active = false;
};

// The effective end at `limit`, or none when the session counts nothing: it started at or
// before 0 or at or after the limit, or its effective end is not after its start.
std::optional<int64_t> clamp_session_end(const StoredSpan& span, int64_t limit);

AppResult<std::vector<SessionHistoryRow>> load_session_history(Database& db, int64_t limit);
// The rows of load_session_history that have a part inside [from, to), in the same order, read
// through the start index.
AppResult<std::vector<SessionHistoryRow>> load_session_history_between(Database& db, int64_t limit, int64_t from,
                                                                       int64_t to);

// What names a session in the history: its game or PlayStation entry's title (name and art), or
// without a title the store name, the game's name or the PlayStation name; `own_name` when
// nothing names it and the session's own game_name counts.
struct SessionTitle {
  std::optional<int64_t> title_id;  // only when the title row exists
  std::string name;
  ArtRef art;
  bool own_name = false;
};

// The library tables the history resolves sessions through, read once.
class SessionTitleResolver {
 public:
  static AppResult<SessionTitleResolver> load(Database& db);
  SessionTitle resolve(const std::string& platform, int64_t app_id) const;

  SessionTitleResolver(SessionTitleResolver&&) noexcept;
  SessionTitleResolver& operator=(SessionTitleResolver&&) noexcept;
  ~SessionTitleResolver();

 private:
  struct Tables;
  explicit SessionTitleResolver(std::unique_ptr<Tables> tables);
  std::unique_ptr<Tables> tables_;
};
