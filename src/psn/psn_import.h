#pragma once
// The full synchronisation: the account's game list and trophy titles (read before any lock),
// the online id, then under the database lock the title rows (one transaction), the trophy
// figures and the result; cover images last, through the image cache. A disconnect while it
// runs wins: nothing is written once `connected` is clear.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "psn/psn_client.h"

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

std::expected<std::vector<PsnGameTitle>, PsnError> fetch_psn_game_list(PsnClient& client);
std::expected<std::vector<PsnTrophyTitle>, PsnError> fetch_psn_trophy_titles(PsnClient& client);

// The summary text, or none when a disconnect stopped it.
std::expected<std::optional<std::string>, PsnError> run_full_psn_sync(AppState& state, PsnClient& client);
