#pragma once
// A metadata pass over an in-memory database and a temporary image folder, asking a fake store
// and CDN over TLS. Steam games are set on the library snapshot; rows are read back as text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/meta.h"
#include "db/meta_keys.h"
#include "metadata/metadata_refresh.h"
#include "support/fake_app.h"
#include "support/fake_web_server.h"
#include "support/metadata_fakes.h"
#include "support/temp_dir.h"
#include "support/tracker_fakes.h"

class MetadataFixture : public ::testing::Test {
 protected:
  MetadataFixture() {
    state.image_dir = tmp / "images";
    MutexLock lock(state.db_mutex);
    point_metadata_hosts_at(state.db, server);
  }
  ~MetadataFixture() override { net.join(); }

  void set_steam_games(const std::vector<uint32_t>& ids, std::optional<std::filesystem::path> steam = std::nullopt) {
    SteamScan scan;
    for (uint32_t id : ids) scan.games.push_back(LibraryGame{.app_id = id, .name = "Game " + std::to_string(id)});
    scan.steam_path = std::move(steam);
    state.library.steam_scan.set(std::move(scan));
  }
  void pass(bool forced = false) { sync_game_metadata(state, app, net.network(), forced); }

  // "status|error|store_name|fetched_at" of the game's metadata row, or "" without one.
  std::string metadata_row(uint32_t id) {
    return query(
        "SELECT status || '|' || IFNULL(error, '-') || '|' || IFNULL(store_name, '-') || '|' || fetched_at"
        " FROM game_metadata WHERE app_id = " +
        std::to_string(id));
  }
  // "kind:status:file:source" for each kind of the game, in kind order.
  std::string image_rows(uint32_t id) {
    return query(
        "SELECT group_concat(kind || ':' || status || ':' || IFNULL(file_name, '-') || ':' ||"
        " IFNULL(source, '-'), ' ') FROM (SELECT * FROM game_images WHERE app_id = " +
        std::to_string(id) +
        " ORDER BY CASE kind WHEN 'cover' THEN 0 WHEN 'header' THEN 1"
        " WHEN 'hero' THEN 2 ELSE 3 END)");
  }
  std::string query(const std::string& sql) {
    MutexLock lock(state.db_mutex);
    auto stmt = state.db.prepare(sql);
    if (!stmt) return "error: " + stmt.error().text;
    auto row = stmt->step();
    if (!row || !*row || stmt->is_null(0)) return "";
    return stmt->text(0);
  }
  std::optional<std::string> synced_at() {
    MutexLock lock(state.db_mutex);
    auto read = meta_get(state.db, meta_key::kMetadataSyncedAt);
    return read ? *read : std::nullopt;
  }
  int events_named(const std::string& name) const {
    int n = 0;
    for (const auto& e : app.events()) n += e.first == name;
    return n;
  }
  // The CDN path of a kind's image.
  static std::string cdn(uint32_t id, const std::string& file) {
    return "/cdn/store_item_assets/steam/apps/" + std::to_string(id) + "/" + file;
  }
  static FakeReply store_json(const std::string& body) { return FakeReply{200, body, "application/json", {}, {}}; }

  TempDir tmp;
  FakeWebServer server;
  TestMetadataNetwork net{server};
  TrackerFixture fx;
  FakeClock& clock = *fx.clock;
  AppState& state = *fx.state;
  FakeApp app;
};
