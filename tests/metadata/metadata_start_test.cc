// Who starts a metadata pass and how: one at a time, the start-up task, the commands that
// rescan or switch online data on, and the shutdown that ends a running pass.
#include <nlohmann/json.hpp>

#include "app/library_sources.h"
#include "startup/shutdown.h"
#include "commands/dispatcher.h"
#include "metadata_fixture.h"
#include "support/library_fakes.h"
#include "support/startup_fixture.h"

namespace {

using nlohmann::json;

class MetadataStart : public MetadataFixture {
 protected:
  MetadataStart() {
    app.states().manage(fx.state);
    app.states().manage(std::make_shared<MetadataService>(MetadataService{net.network()}));
    // The member steam is initialised before this constructor body runs, so the locator handed to
    // LibrarySources here is the same object that install_steam_game later fills with roots.
    app.states().manage(std::make_shared<LibrarySources>(LibrarySources{steam, std::make_shared<FakeEpicLocator>()}));
  }
  // A Steam library with one installed game, for the commands' rescans.
  void install_steam_game(uint32_t id) {
    const auto root = tmp / "Steam";
    steam->roots = {root};
    // The folder list names root itself as the library path, so the rescan looks for manifests in
    // root/steamapps, where the next file places one for id.
    write_file(root / "steamapps/libraryfolders.vdf",
               "\"libraryfolders\"\n{\n \"0\" { \"path\" \"" + root.string() + "\" }\n}\n");
    write_file(root / ("steamapps/appmanifest_" + std::to_string(id) + ".acf"),
               "\"AppState\"\n{\n\t\"appid\"\t\"" + std::to_string(id) +
                   "\"\n\t\"name\"\t\"Five\"\n\t\"installdir\"\t\"Five\"\n\t\"StateFlags\"\t\"4\"\n}\n");
  }
  std::shared_ptr<FakeSteamLocator> steam = std::make_shared<FakeSteamLocator>();
  // Runs a command and gives its error text, or "" on success.
  std::string command(const std::string& name, const json& args = json::object()) {
    // The captured reply is shared with the CapturingReply, so the error text can still be read
    // after the request that owns the reply has been dispatched.
    auto out = std::make_shared<CapturedReply>();
    CommandRequest req;
    req.name = name;
    req.payload = args;
    req.app = &app;
    req.window = "main";
    req.reply = std::make_unique<CapturingReply>(out);
    EXPECT_TRUE(dispatch_command(req));
    // Waits on the work the command set off, so the reply has been written before out is read.
    app.join_blocking();
    return out->error.value_or("");
  }
  std::vector<std::string> event_names() const {
    std::vector<std::string> out;
    // Each event is a pair whose first element is its name; the list keeps the order in which the
    // events were emitted.
    for (const auto& e : app.events()) out.push_back(e.first);
    return out;
  }
  void store_knows(uint32_t id) {
    // A success body that carries a name, under the id's decimal key, which is the shape the store
    // parser looks for.
    server.set_store(id, store_json("{\"" + std::to_string(id) + "\":{\"success\":true,\"data\":{\"name\":\"N\"}}}"));
  }
};

TEST_F(MetadataStart, OnePassAtATimeWithItsEvents) {
  set_steam_games({1});
  // The 500 reply arrives only after 300 ms, so the first pass is still running when the second
  // start comes.
  server.set_store(1, FakeReply{500, "", "text/plain", {}, std::chrono::milliseconds(300)});
  start_metadata_refresh(app, fx.state, false);
  EXPECT_TRUE(state.metadata_refresh_running);
  start_metadata_refresh(app, fx.state, true);
  // The second start, even with true, adds no event, so the single library-changed event came from
  // the first start.
  EXPECT_EQ(event_names(), std::vector<std::string>{"library-changed"});
  net.join();
  EXPECT_FALSE(state.metadata_refresh_running);
  // One store request in all shows that the rejected start sent nothing; the pass's end then adds
  // the second library-changed event.
  EXPECT_EQ(server.requests_to("/api/").size(), 1u);
  EXPECT_EQ(event_names(), (std::vector<std::string>{"library-changed", "library-changed"}));

  // The next start after the end begins a new pass.
  start_metadata_refresh(app, fx.state, true);
  net.join();
  EXPECT_EQ(server.requests_to("/api/").size(), 2u);
}

TEST_F(MetadataStart, NothingStartsWithoutTheServiceOrWhenNoThreadCanBeMade) {
  FakeApp offline;
  // This app has no MetadataService registered, so the start does nothing at all, although
  // fx.state is shared with the main app.
  start_metadata_refresh(offline, fx.state, true);
  EXPECT_TRUE(offline.events().empty());
  EXPECT_FALSE(state.metadata_refresh_running);

  FakeApp no_threads;
  MetadataNetwork failing = net.network();
  // A spawn that reports failure must leave the running flag unset, otherwise every later start
  // would be turned away.
  failing.spawn = [](std::string, std::function<void()>) { return false; };
  no_threads.states().manage(std::make_shared<MetadataService>(MetadataService{failing}));
  start_metadata_refresh(no_threads, fx.state, true);
  EXPECT_FALSE(state.metadata_refresh_running);
}

TEST_F(MetadataStart, CommandsThatStartAPass) {
  install_steam_game(5);
  set_steam_games({5});
  store_knows(5);
  struct Case {
    const char* command;
    json args;
    bool starts;
  } cases[] = {
      {"set_online_metadata", {{"enabled", false}}, false},
      {"set_online_metadata", {{"enabled", true}}, true},
      {"rescan_games", json::object(), true},
      {"epic_rescan", json::object(), true},
      {"refresh_game_data", json::object(), true},
  };
  for (const auto& c : cases) {
    // A fresh row: only a forced pass asks again, so a normal start shows in the synced time.
    {
      // Deleting the synced_at row before each command makes synced_at() show whether that very
      // command ran a pass.
      MutexLock lock(state.db_mutex);
      (void)state.db.exec("DELETE FROM meta WHERE key = 'metadata_synced_at'");
    }
    EXPECT_EQ(command(c.command, c.args), "") << c.command;
    net.join();
    EXPECT_EQ(synced_at().has_value(), c.starts) << c.command;
  }
  // The switch and the data refresh force the store again; the rescans keep fresh rows.
  EXPECT_EQ(server.requests_to("/api/").size(), 2u);
  // The switch was last set to on by the second case, and none of the later commands changes it.
  EXPECT_TRUE(state.online_metadata);
}

TEST_F(MetadataStart, ShutdownEndsARunningPassPromptly) {
  set_steam_games({1, 2});
  // Game 1's reply is held for 10 s and game 2 would be asked next, so the pass is certain to be
  // in flight when shutdown comes.
  server.set_store(1, FakeReply{200, "{}", "application/json", {}, std::chrono::milliseconds(10'000)});
  start_metadata_refresh(app, fx.state, false);
  while (server.requests_to("/api/").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto start = std::chrono::steady_clock::now();
  shutdown_app(app);
  EXPECT_FALSE(state.metadata_refresh_running);
  // 2.5 s is far below the 10 s delay, so shutdown cannot have waited for the held reply.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  // The cut-short pass still records its time, and game 2 is never asked for.
  EXPECT_EQ(synced_at(), std::to_string(clock.now));
  EXPECT_TRUE(server.requests_to("/api/appdetails?appids=2").empty());
}

class MetadataStartupTask : public StartupFixture {
 protected:
  FakeWebServer server;
  TestMetadataNetwork net{server};
  // Joining in the destructor body runs before the members are destroyed, so no pass thread is
  // left using server once it is torn down.
  ~MetadataStartupTask() override { net.join(); }
  // Returns the status and detail of the background step with id "metadata"; "<null>" marks a
  // missing detail, and an empty pair means the step was not found.
  std::pair<std::string, std::string> task() {
    for (const auto& step : status().background)
      if (step.id == "metadata") return {step.status, step.detail.value_or("<null>")};
    return {};
  }
};

TEST_F(MetadataStartupTask, StartsAPassOnlineAndOffline) {
  install_steam();
  {
    Database db = open_file_database();
    // The database is closed at the end of this block, before startup opens it, with the metadata
    // hosts already pointing at the fake server.
    point_metadata_hosts_at(db, server);
  }
  server.set_store(400,
                   FakeReply{200, R"({"400":{"success":true,"data":{"name":"Portal"}}})", "application/json", {}, {}});
  app->states().manage(std::make_shared<MetadataService>(MetadataService{net.network()}));
  ASSERT_EQ(start().state, StartupState::Ready);
  EXPECT_EQ(task(), (std::pair<std::string, std::string>{"done", "Fehlende Cover werden im Hintergrund geladen"}));
  net.join();
  // The store request carries l=german as well as the app id.
  EXPECT_EQ(server.requests_to("/api/appdetails?appids=400&l=german").size(), 1u);

  // Switched off: still a pass (it stores its time), reported as skipped.
  {
    MutexLock lock(state()->db_mutex);
    ASSERT_TRUE(meta_set(state()->db, meta_key::kOnlineMetadata, "0"));
    // Setting synced_at to "1" lets the check further down prove that the skipped pass overwrote
    // it with clock.now.
    ASSERT_TRUE(meta_set(state()->db, meta_key::kMetadataSyncedAt, "1"));
  }
  new_process();
  // A new process starts without services, so the MetadataService has to be registered again
  // before start().
  app->states().manage(std::make_shared<MetadataService>(MetadataService{net.network()}));
  ASSERT_EQ(start().state, StartupState::Ready);
  EXPECT_EQ(task(), (std::pair<std::string, std::string>{"skipped", "Onlineergänzung ausgeschaltet"}));
  net.join();
  MutexLock lock(state()->db_mutex);
  EXPECT_EQ(meta_get(state()->db, meta_key::kMetadataSyncedAt).value(), std::to_string(clock.now));
  EXPECT_EQ(server.requests().size(), 5u);  // the first pass's store request and four CDN images
}

}  // namespace
