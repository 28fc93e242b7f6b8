/*
 * Writes one crosshair setting into the meta table under the database lock and logs a failure at
 * WARN instead of returning it.
 */
#include "crosshair/crosshair_settings.h"

#include <fmt/format.h>

#include "app/app_state.h"
#include "base/log.h"
#include "db/meta.h"

void save_crosshair_setting(AppHandle& app, std::string_view key, std::string_view value) {
  auto state = app.states().get<AppState>();
  // Without AppState the value is silently dropped.
  if (!state) return;
  auto stored = with_db(*state, [&](Database& db) { return meta_set(db, key, value); });
  if (!stored) log_warn(fmt::format("Crosshair-Einstellung {} nicht gespeichert: {}", key, stored.error().display()));
}
