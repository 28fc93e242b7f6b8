/*
 * Sets or clears the ignored flag of one library row, matched by its platform and app id.
 */
#include "commands/ignored_games.h"

#include <fmt/format.h>

#include "base/text_util.h"

AppResult<void> update_game_ignored(Database& db, uint32_t app_id, bool ignored,
                                    const std::optional<std::string>& platform) {
  // With no platform given, "steam" is used. Any value other than "steam" or "epic" fails before a
  // statement is prepared, and the error quotes the value back through echo_text.
  const std::string key = platform.value_or("steam");
  if (key != "steam" && key != "epic") return message_error(fmt::format("Unbekannte Plattform: {}", echo_text(key)));
  auto stmt = db.prepare("UPDATE games SET ignored = ?1 WHERE platform = ?2 AND app_id = ?3");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, ignored ? 1 : 0).bind(2, key).bind(3, app_id);
  if (auto r = stmt->run(); !r) return std::unexpected(r.error());
  return {};
}
