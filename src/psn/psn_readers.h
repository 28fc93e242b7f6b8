#pragma once
// Reading the web API's game-list and trophy entries: texts trimmed (blank counts as missing),
// integers only when whole and within 64 bits, ISO 8601 play durations and RFC 3339 times.
// An entry that is no object or lacks a required text gives none.
//
// The values come from outside, so each is kept only within a sane range; outside it the field
// counts as missing (the entry itself is still read). Ids with a control character are refused
// (an entry without its id is skipped), and an image address must be https.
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

// Play time: at most 100 years of 365.25 days (far below 2^53, so the pages' numbers hold sums
// of it exactly).
inline constexpr int64_t kPsnMaxPlaySeconds = 3'155'760'000;
// Play count and the trophies of one grade.
inline constexpr int64_t kPsnMaxCount = 1'000'000;
// Trophy progress in per cent.
inline constexpr int64_t kPsnMaxProgress = 100;
// Play dates: from 1995-01-01T00:00:00Z to a day past now (a console clock a little ahead).
inline constexpr int64_t kPsnEarliestDate = 788'918'400;
inline constexpr int64_t kPsnDateSlackSeconds = 86'400;

// The integer member `key` of an object: a whole JSON number within 64 bits, else none.
std::optional<int64_t> json_int_member(const nlohmann::json& obj, const char* key);
// An id (online id, title id, communication id): a text without control characters.
std::optional<std::string> read_psn_id(const nlohmann::json& value);
// An image address: an https URL without blanks or control characters.
std::optional<std::string> read_psn_image_url(const nlohmann::json& value);

// ISO 8601 durations with D, W and T…H, M, S (fractions allowed); years and months are refused.
std::optional<int64_t> parse_iso_duration(std::string_view text);
std::optional<int64_t> parse_rfc3339_seconds(const nlohmann::json& value);
// `now` bounds the play dates.
std::optional<PsnGameTitle> read_psn_game_title(const nlohmann::json& element, int64_t now);
std::optional<PsnTrophyTitle> read_psn_trophy_title(const nlohmann::json& element);
