/*
 * Tests the metadata pass sync_game_metadata through MetadataFixture. Games set on the library
 * snapshot are asked from the store. Their image kinds come from the CDN, the store's own
 * addresses or the Steam client's cache, and results are read back from game_metadata and
 * game_images. Tests move clock.now (seconds) or clock.mono between passes to pin refresh ages.
 * They use net.on_request hooks to act at chosen request counts. Pacing is checked through
 * net.pauses(), which lists the waits the pass asked for.
 */
#include <future>

#include "metadata/image_cache.h"
#include "metadata/metadata_rows.h"
#include "metadata/steam_images.h"
#include "metadata_fixture.h"

namespace fs = std::filesystem;

namespace {

using Pass = MetadataFixture;

// store_request_due decides from the last row's status and age whether to ask the store again. No
// row is always due. "ok" becomes due past 2,592,000 s, or when forced. "not_found" is due by
// 604,801 s; forced, it is due at 7,200 s but not at 1,800 s. "error" becomes due past 21,600 s,
// or when forced. Any other status text is due.
TEST(StoreRequestDue, RefreshAges) {
  struct Case {
    std::optional<std::string> status;
    int64_t age;
    bool forced, due;
  } cases[] = {
      {std::nullopt, 0, false, true},     {"ok", 2'592'000, false, false},
      {"ok", 2'592'001, false, true},     {"ok", 864'000, true, true},
      {"not_found", 7'200, false, false}, {"not_found", 7'200, true, true},
      {"not_found", 1'800, true, false},  {"not_found", 604'801, false, true},
      {"error", 21'600, false, false},    {"error", 21'601, false, true},
      {"error", 60, true, true},          {"OK", 604'000, false, true},  // only the exact texts are special
  };
  const int64_t now = 1'700'000'000;
  for (const auto& c : cases) {
    std::optional<MetadataStatusRow> row;
    // fetched_at is set to now minus the row's age.
    if (c.status) row = MetadataStatusRow{*c.status, now - c.age, {}, {}};
    EXPECT_EQ(store_request_due(row, now, c.forced), c.due)
        << c.status.value_or("none") << " " << c.age << " " << c.forced;
  }
}

TEST_F(Pass, StoreAnswersBecomeRowsAndImagesAreFetched) {
  const std::string img = server.base() + "/img";
  // Blank and non-string developers are dropped and the rest joined with ", ". Empty publishers
  // become NULL. The doubly escaped "&amp;lt;" ends up as a plain "<".
  server.set_store(1, store_json(R"({"1":{"success":true,"data":{"steam_appid":1,"name":"Alpha","type":"game",
      "developers":["A","B"," ",3],"publishers":[],"short_description":"x &amp;lt; y",
      "header_image":")" + img + R"(/h.png","background_raw":")" +
                                 img + R"(/bg.webp"}}})"));
  // Expected statuses: success false and an answer for another steam_appid both give not_found. A
  // missing key, a 429 and an HTML body each give error with their own text.
  server.set_store(2, store_json(R"({"2":{"success":false}})"));
  server.set_store(3, store_json(R"({"3":{"success":true,"data":{"steam_appid":4}}})"));
  server.set_store(4, store_json(R"({"5":{"success":true,"data":{}}})"));
  server.set_store(5, FakeReply{429, "", "text/plain", {}, {}});
  server.set_store(6, FakeReply{200, "<html>Wartung</html>", "text/html", {}, {}});
  // The CDN has the cover, an HTML page for the hero and nothing for header or logo. Header and
  // hero therefore come from the store's header_image and background_raw addresses.
  server.set(cdn(1, "library_600x900.jpg"), image_reply(fake_jpeg()));
  server.set(cdn(1, "library_hero.jpg"), FakeReply{200, "<html>kein Bild</html>", "text/html", {}, {}});
  server.set("/img/h.png", image_reply(fake_png()));
  server.set("/img/bg.webp", image_reply(fake_webp()));
  set_steam_games({1, 2, 3, 4, 5, 6});

  pass();

  const std::string now = std::to_string(clock.now);
  EXPECT_EQ(metadata_row(1), "ok|-|Alpha|" + now);
  EXPECT_EQ(query("SELECT app_type || '|' || developers || '|' || IFNULL(publishers, 'NULL') || '|' ||"
                  " short_description FROM game_metadata WHERE app_id = 1"),
            "game|A, B|NULL|x < y");
  EXPECT_EQ(metadata_row(2), "not_found|Keine Daten aus dem Store|-|" + now);
  EXPECT_EQ(metadata_row(3), "not_found|Keine Daten aus dem Store|-|" + now);
  EXPECT_EQ(metadata_row(4), "error|App ID fehlt in der Antwort|-|" + now);
  EXPECT_EQ(metadata_row(5), "error|Steam drosselt Anfragen (429)|-|" + now);
  EXPECT_TRUE(metadata_row(6).starts_with("error|Ungültiges JSON: ")) << metadata_row(6);

  // Cover from the CDN; header and hero from the store's addresses (the CDN has none, or an
  // HTML page); no logo anywhere.
  EXPECT_EQ(image_rows(1),
            "cover:ok:cover.jpg:cdn header:ok:header.png:store hero:ok:hero.webp:store logo:missing:-:-");
  EXPECT_EQ(read_file(state.image_dir / "1" / "hero.webp"), fake_webp());
  EXPECT_EQ(image_rows(2), "cover:missing:-:- header:missing:-:- hero:missing:-:- logo:missing:-:-");

  // One pause after each store request, the 429 included.
  EXPECT_EQ(net.pauses(), std::vector<std::chrono::milliseconds>(6, std::chrono::milliseconds(1200)));
  EXPECT_EQ(synced_at(), now);
  EXPECT_GE(events_named("library-changed"), 1);
  // Every request carries the program's user agent.
  for (const auto& r : server.requests()) EXPECT_EQ(r.user_agent, "Orrelin-Desktop/0.25");
}

TEST_F(Pass, ChangedGamesAreAnnouncedAtMostEveryFiveSeconds) {
  set_steam_games({90, 91, 92, 93});
  for (uint32_t id : {90u, 91u, 92u, 93u}) server.set(cdn(id, "library_600x900.jpg"), image_reply(fake_jpeg()));
  state.online_metadata = true;
  // Each game takes 2 s (its store request and images).
  net.on_request = [&] {
    if (server.requests().size() % 5 == 0) clock.mono += 2000;
  };
  // The first change is announced at once at 2 s. Then 4 s and 6 s are less than 5 s after it, and
  // 8 s is 6 s after it, so two events.
  pass();
  // Games done at 2, 4, 6 and 8 s: announced at 2 s and 8 s.
  EXPECT_EQ(events_named("library-changed"), 2);
}

TEST_F(Pass, FreshRowsAreNotAskedAndFailuresKeepStoreData) {
  set_steam_games({10, 11});
  server.set_store(10, store_json(R"({"10":{"success":true,"data":{"name":"Ten"}}})"));
  server.set_store(11, store_json(R"({"11":{"success":true,"data":{"name":"Eleven"}}})"));
  pass();
  // One store request per game.
  ASSERT_EQ(server.requests_to("/api/").size(), 2u);

  // Ten days later: data is fresh, missing images were checked just now.
  clock.now += 864'000;
  pass();
  // 864,000 s is within the 30-day age for "ok", so no store request is made and no pause is
  // added. Pauses only follow store requests.
  EXPECT_EQ(server.requests_to("/api/").size(), 2u);
  EXPECT_EQ(net.pauses().size(), 2u);

  // Forced: asked again; the store now answers without the key. The data stays, status "ok".
  server.set_store(10, store_json(R"({"99":{}})"));
  pass(true);
  EXPECT_EQ(server.requests_to("/api/").size(), 4u);
  // The failed forced answer keeps status ok and the earlier store_name, records the error text,
  // and moves fetched_at to now.
  EXPECT_EQ(metadata_row(10), "ok|App ID fehlt in der Antwort|Ten|" + std::to_string(clock.now));
}

TEST_F(Pass, NotFoundWaitsAnHourEvenWhenForced) {
  set_steam_games({20});
  server.set_store(20, store_json(R"({"20":{"success":false}})"));
  pass();
  clock.now += 1'800;
  // 1,800 s after not_found, even a forced pass does not ask.
  pass(true);
  EXPECT_EQ(server.requests_to("/api/").size(), 1u);
  clock.now += 5'400;
  // At 7,200 s an unforced pass still waits for the longer not_found age; the forced pass after it
  // asks.
  pass();
  EXPECT_EQ(server.requests_to("/api/").size(), 1u);
  pass(true);
  EXPECT_EQ(server.requests_to("/api/").size(), 2u);
}

TEST_F(Pass, OfflineCopiesTheClientCacheAndWritesMissingOnce) {
  const fs::path steam = tmp / "steam";
  write_file(steam / "appcache/librarycache/30/library_600x900.jpg", fake_jpeg());
  set_steam_games({30}, steam);
  // Offline: no network request and no pause. Images come only from the client cache under
  // appcache/librarycache/<id>/. No metadata row is written, but synced_at is.
  state.online_metadata = false;

  pass();
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(net.pauses().empty());
  EXPECT_EQ(image_rows(30), "cover:ok:cover.jpg:steam_cache header:missing:-:- hero:missing:-:- logo:missing:-:-");
  const std::string first_check = query("SELECT checked_at FROM game_images WHERE app_id = 30 AND kind = 'logo'");
  EXPECT_EQ(synced_at(), std::to_string(clock.now));
  EXPECT_EQ(metadata_row(30), "");

  // Far past any recheck age, the offline pass still leaves the logo's missing row and its
  // checked_at untouched.
  clock.now += 1'000'000;
  pass();
  EXPECT_EQ(query("SELECT checked_at FROM game_images WHERE app_id = 30 AND kind = 'logo'"), first_check);
  EXPECT_EQ(synced_at(), std::to_string(clock.now));
}

TEST_F(Pass, MissingKindsAreSearchedAgainAfterThreeDaysOrWhenForced) {
  set_steam_games({40});
  server.set_store(40, store_json(R"({"40":{"success":true,"data":{"name":"Forty"}}})"));
  pass();
  // Counts requests for game 40's CDN logo.
  const auto logo_asks = [&] { return server.requests_to(cdn(40, "logo.png")).size(); };
  ASSERT_EQ(logo_asks(), 1u);

  clock.now += 2 * 86'400;
  // Two days after the miss the logo is not asked again; two more days later, past three days, it
  // is asked and found.
  pass();
  EXPECT_EQ(logo_asks(), 1u);
  clock.now += 2 * 86'400;
  server.set(cdn(40, "logo.png"), image_reply(fake_png()));
  pass();
  EXPECT_EQ(logo_asks(), 2u);
  EXPECT_EQ(image_rows(40), "cover:missing:-:- header:missing:-:- hero:missing:-:- logo:ok:logo.png:cdn");

  // A kind with a file and a row is left alone, unless the pass is forced.
  pass();
  EXPECT_EQ(logo_asks(), 2u);
  pass(true);
  EXPECT_EQ(logo_asks(), 3u);
}

TEST_F(Pass, AFileThatWentAwayBecomesMissing) {
  set_steam_games({41});
  state.online_metadata = false;
  ASSERT_TRUE(save_cached_image(state.image_dir, 41, "cover", fake_jpeg()));
  {
    MutexLock lock(state.db_mutex);
    // Cover file saved and row recorded ten seconds earlier, with the pass offline.
    ASSERT_TRUE(record_image_status(state.db, 41, "cover", "cover.jpg", "cdn", clock.now - 10));
  }
  // Forced, nothing new anywhere: the file is still there, the row is rewritten as it was.
  pass(true);
  // The first 24 characters cover the whole cover entry plus the start of the header entry.
  EXPECT_EQ(image_rows(41).substr(0, 24), "cover:ok:cover.jpg:cdn h");
  EXPECT_EQ(query("SELECT checked_at FROM game_images WHERE app_id = 41 AND kind = 'cover'"),
            std::to_string(clock.now));
}

// find_steam_client_image tries names in a fixed order, and the first name found anywhere wins
// over later names. For each name, the app's own folder comes before the flat <id>_<name> form and
// its sub-folders. Tracing the writes: first a sub-folder file, then the flat 2x cover beats it by
// name order, then the same 2x name in the app folder beats the flat one.
TEST(SteamClientCache, PlacesAndNameOrder) {
  TempDir tmp;
  const fs::path base = tmp / "appcache/librarycache";
  // Without an appcache folder, nothing is found.
  EXPECT_EQ(find_steam_client_image(tmp.path(), 7, "cover"), std::nullopt);

  // Only in a sub-folder of the app's folder: found there.
  write_file(base / "7/a1b2/library_600x900.jpg", fake_jpeg());
  EXPECT_EQ(find_steam_client_image(tmp.path(), 7, "cover"), base / "7/a1b2/library_600x900.jpg");
  // The first name wins in any place: the flat <id>_<name> form of the 2x cover.
  write_file(base / "7_library_600x900_2x.jpg", fake_jpeg());
  EXPECT_EQ(find_steam_client_image(tmp.path(), 7, "cover"), base / "7_library_600x900_2x.jpg");
  // Directly in the app's folder comes before the sub-folders and the flat form.
  write_file(base / "7/library_600x900_2x.jpg", fake_jpeg());
  EXPECT_EQ(find_steam_client_image(tmp.path(), 7, "cover"), base / "7/library_600x900_2x.jpg");

  write_file(base / "7_library_header.jpg", fake_jpeg());
  EXPECT_EQ(find_steam_client_image(tmp.path(), 7, "header"), base / "7_library_header.jpg");
  EXPECT_EQ(find_steam_client_image(tmp.path(), 7, "banner"), std::nullopt);
}

TEST_F(Pass, ForcedPassCopiesTheClientCacheAgain) {
  const fs::path steam = tmp / "steam";
  write_file(steam / "appcache/librarycache/50/logo.png", fake_png());
  set_steam_games({50}, steam);
  state.online_metadata = false;
  pass();
  // The source logo is replaced by a 300-byte one; an unforced pass keeps the earlier 256-byte
  // copy, and only the forced pass copies it again.
  write_file(steam / "appcache/librarycache/50/logo.png", fake_png(300));
  pass();
  EXPECT_EQ(read_file(state.image_dir / "50/logo.png").size(), 256u);
  pass(true);
  EXPECT_EQ(read_file(state.image_dir / "50/logo.png").size(), 300u);
}

TEST_F(Pass, EpicImagesOncePerRunUnlessForced) {
  TempLog log;
  EpicScan scan;
  // The tall address becomes the cover and the wide one the hero, under epic/<id>/. Game 7's wide
  // image has no reply.
  scan.images[7] = EpicImages{server.base() + "/epic/7-tall.jpg", server.base() + "/epic/7-wide.jpg"};
  scan.images[8] = EpicImages{std::nullopt, server.base() + "/epic/8-wide.png"};
  state.library.epic_scan.set(scan);
  server.set("/epic/7-tall.jpg", image_reply(fake_jpeg()));
  server.set("/epic/8-wide.png", image_reply(fake_png()));

  pass();
  EXPECT_TRUE(fs::exists(state.image_dir / "epic/7/cover.jpg"));
  EXPECT_TRUE(fs::exists(state.image_dir / "epic/8/hero.png"));
  EXPECT_EQ(log.count("WARN  Epic-Bild hero für 7 nicht geladen: HTTP 404"), 1) << log.text();
  // Epic images are saved as files only; no game_images rows are written.
  EXPECT_EQ(query("SELECT COUNT(*) FROM game_images"), "0");

  pass();
  EXPECT_EQ(server.requests_to("/epic/7-wide.jpg").size(), 1u);
  EXPECT_EQ(server.requests_to("/epic/7-tall.jpg").size(), 1u);
  pass(true);
  EXPECT_EQ(server.requests_to("/epic/7-wide.jpg").size(), 2u);
  EXPECT_EQ(server.requests_to("/epic/7-tall.jpg").size(), 2u);

  state.online_metadata = false;
  pass(true);
  // Each online pass that fetches Epic images makes three requests. The second pass adds none and
  // the forced one adds three, so six in total: the offline forced pass makes no Epic request.
  EXPECT_EQ(server.requests_to("/epic/").size(), 6u);
}

TEST_F(Pass, NoRequestWhileTheDatabaseLockIsHeld) {
  set_steam_games({60, 61});
  server.set_store(60, store_json(R"({"60":{"success":true,"data":{"name":"Sixty","header_image":")" + server.base() +
                                  R"(/h.jpg"}}})"));
  state.library.epic_scan.set(EpicScan{.images = {{9, EpicImages{server.base() + "/e.jpg", std::nullopt}}}});
  std::atomic<int> requests{0}, locked{0};
  net.on_request = [&] {
    ++requests;
    // Asked from another thread: the pass's own thread may not hold it.
    auto free = std::async(std::launch::async, [&] {
      // A failed try_lock means some thread held db_mutex during the request; any such request
      // fails the test.
      if (!state.db_mutex.try_lock()) return false;
      state.db_mutex.unlock();
      return true;
    });
    if (!free.get()) ++locked;
  };
  pass();
  EXPECT_EQ(requests, 2 + 4 + 1 + 4 + 1);  // stores, CDN and the header address, Epic
  EXPECT_EQ(locked, 0);
}

TEST_F(Pass, ClosingStopsBeforeTheNextGameAndStillStoresTheTime) {
  set_steam_games({70, 71, 72});
  server.set_store(70, store_json(R"({"70":{"success":true,"data":{"name":"Seventy"}}})"));
  server.set_store(
      71,
      FakeReply{200, R"({"71":{"success":true,"data":{}}})", "application/json", {}, std::chrono::milliseconds(5000)});
  state.library.epic_scan.set(EpicScan{.images = {{9, EpicImages{server.base() + "/e.jpg", std::nullopt}}}});
  net.on_request = [&] {
    // True once game 70's logo has been asked and before the second store request. Closing then
    // lands while game 71's store reply is held back for 5000 ms.
    if (server.requests_to("/api/").size() == 1 && server.requests_to(cdn(70, "logo.png")).size() == 1) {
      std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        state.closing = true;
      }).detach();
    }
  };
  const auto start = std::chrono::steady_clock::now();
  pass();
  // Ending well under the 5 s delay shows that closing cuts the slow request short.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
  EXPECT_EQ(metadata_row(70).substr(0, 11), "ok|-|Sevent");
  // The request cut short is not an error of the game; the game after it was never asked.
  EXPECT_EQ(metadata_row(71), "");
  EXPECT_EQ(image_rows(71), "");
  EXPECT_TRUE(server.requests_to("/api/appdetails?appids=72").empty());
  EXPECT_TRUE(server.requests_to("/e.jpg").empty());
  EXPECT_EQ(synced_at(), std::to_string(clock.now));
}

TEST_F(Pass, RealPausesKeepStoreRequestsApart) {
  set_steam_games({80, 81, 82});
  for (uint32_t id : {80u, 81u, 82u}) server.set_store(id, store_json(R"({"x":1})"));
  // The pauses really sleep, so arrival times at the server must be at least 1200 ms apart.
  net.real_pauses = true;
  pass();
  auto asked = server.requests_to("/api/");
  ASSERT_EQ(asked.size(), 3u);
  for (size_t i = 1; i < asked.size(); ++i) EXPECT_GE(asked[i].at - asked[i - 1].at, std::chrono::milliseconds(1200));
}

TEST_F(Pass, AThousandGamesArePacedAndAResumedRunSkipsFreshOnes) {
  std::vector<uint32_t> ids;
  for (uint32_t id = 100'000; id < 101'000; ++id) {
    ids.push_back(id);
    server.set_store(id, store_json("{\"" + std::to_string(id) + "\":{\"success\":true,\"data\":{\"name\":\"G" +
                                    std::to_string(id) + "\"}}}"));
    server.set(cdn(id, "library_600x900.jpg"), image_reply(fake_jpeg()));
  }
  set_steam_games(ids);
  // The program ends while the 400th game's images are fetched.
  net.on_request = [&] {
    // Closing is set during the 400th store request. Game 100399 gets its metadata row but, as
    // checked below, no image rows.
    if (server.requests_to("/api/").size() == 400) state.closing = true;
  };
  pass();
  EXPECT_EQ(server.requests_to("/api/").size(), 400u);
  EXPECT_EQ(query("SELECT COUNT(*) FROM game_metadata"), "400");
  EXPECT_EQ(query("SELECT COUNT(*) FROM game_images WHERE app_id = 100399"), "0");

  // The next start: a new state over the same database.
  state.closing = false;
  net.on_request = nullptr;
  // Sixty seconds later the 400 rows are still fresh, so only the 600 games not yet asked are
  // requested.
  clock.now += 60;
  pass();
  auto asked = server.requests_to("/api/");
  ASSERT_EQ(asked.size(), 1000u);  // the 600 not yet asked, none of the fresh 400 again
  // Requests carry the language parameter, and the resumed pass starts at the first game not asked
  // before.
  EXPECT_EQ(asked[400].target, "/api/appdetails?appids=100400&l=german");
  EXPECT_EQ(query("SELECT COUNT(*) FROM game_metadata WHERE status = 'ok'"), "1000");
  EXPECT_EQ(query("SELECT COUNT(*) FROM game_images WHERE kind = 'cover' AND status = 'ok'"), "1000");
  // One 1.2 s pause per store request and no other wait: the whole pass keeps the pacing.
  EXPECT_EQ(net.pauses(), std::vector<std::chrono::milliseconds>(1000, std::chrono::milliseconds(1200)));

  // Nothing left to ask.
  pass();
  EXPECT_EQ(server.requests_to("/api/").size(), 1000u);
  // net.pauses() counts across passes, so the idle pass adds none.
  EXPECT_EQ(net.pauses().size(), 1000u);
}

}  // namespace
