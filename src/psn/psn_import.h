#pragma once
// The full synchronisation: the account's game list and trophy titles (read before any lock),
// the online id, then under the database lock the title rows (one transaction), the trophy
// figures and the result; cover images last, through the image cache. A disconnect while it
// runs wins: nothing is written once `connected` is clear.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "psn/psn_client.h"
#include "psn/psn_readers.h"

std::expected<std::vector<PsnGameTitle>, PsnError> fetch_psn_game_list(PsnClient& client);
std::expected<std::vector<PsnTrophyTitle>, PsnError> fetch_psn_trophy_titles(PsnClient& client);

// The summary text, or none when a disconnect stopped it.
std::expected<std::optional<std::string>, PsnError> run_full_psn_sync(AppState& state, PsnClient& client);
