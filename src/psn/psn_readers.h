#pragma once
// Reading the web API's game-list and trophy entries: texts trimmed (blank counts as missing),
// integers only when whole and within 64 bits, ISO 8601 play durations and RFC 3339 times.
// An entry that is no object or lacks a required text gives none.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

struct PsnGameTitle {
  std::string np_title_id;
  std::optional<int64_t> concept_id;
  std::string name;
  std::optional<std::string> category;
  std::optional<std::string> image_url;
  std::optional<int64_t> play_count;
  std::optional<int64_t> play_duration_seconds;
  std::optional<int64_t> first_played_at;
  std::optional<int64_t> last_played_at;
};

struct PsnTrophyTitle {
  std::string np_communication_id;
  std::string name;
  std::string platform;
  std::optional<int64_t> progress;
  std::optional<int64_t> earned;
  std::optional<int64_t> defined;
};

// ISO 8601 durations with D, W and T…H, M, S (fractions allowed); years and months are refused.
std::optional<int64_t> parse_iso_duration(std::string_view text);
std::optional<int64_t> parse_rfc3339_seconds(const nlohmann::json& value);
std::optional<PsnGameTitle> read_psn_game_title(const nlohmann::json& element);
std::optional<PsnTrophyTitle> read_psn_trophy_title(const nlohmann::json& element);
