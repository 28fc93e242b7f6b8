#pragma once
// Reading back session rows, and switching injected write failures on and off.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"

struct StoredSession {
  int64_t id = 0;
  std::string platform;
  int64_t app_id = 0;
  std::string game_name;
  int64_t started_at = 0;
  std::optional<int64_t> ended_at;
  int64_t last_seen_at = 0;
  int64_t duration_seconds = 0;
  std::string status;
  std::string source;
  std::optional<std::string> device;
  std::optional<std::string> end_reason;
};

std::vector<StoredSession> all_sessions(Database& db);
std::optional<StoredSession> session_by_id(Database& db, int64_t id);

struct StoredAppSession {
  int64_t id = 0;
  int64_t app_id = 0;
  int64_t started_at = 0;
  std::optional<int64_t> ended_at;
  int64_t last_seen_at = 0;
  int64_t duration_seconds = 0;
  std::string status;
};
std::vector<StoredAppSession> all_app_sessions(Database& db);

// Makes every write of `kind` ("close", "delete", "insert", "heartbeat") on `table` fail until
// heal() is called.
void inject_failure(Database& db, const std::string& table, const std::string& kind);
void heal(Database& db);
