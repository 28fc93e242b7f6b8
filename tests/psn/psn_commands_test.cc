/*
 * Drives the PSN commands through the command dispatcher with a capturing reply, on top of the PSN
 * fixture. Each call returns the reply value or error text plus the names of the events the
 * command emitted. The tests check consent and code validation, connect and sync, disconnect with
 * and without deleting data, and which stored state lets a fresh client start connected.
 */
#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "psn/psn_fixture.h"
#include "psn/psn_thread.h"

namespace {

class PsnCommands : public PsnFixture {
 protected:
  // The fixture registers the client with the fake app; this adds the tracker state beside it.
  PsnCommands() { app.states().manage(fx.state); }

  struct Answer {
    std::optional<nlohmann::ordered_json> value;
    std::optional<std::string> error;
    std::vector<std::string> events;
  };
  Answer call(const std::string& name, const nlohmann::json& args) {
    // Events pile up over the whole test, so only those after this count belong to this call.
    const size_t before = app.events().size();
    auto out = std::make_shared<CapturedReply>();
    CommandRequest req;
    req.name = name;
    req.payload = args;
    req.app = &app;
    req.window = "main";
    req.reply = std::make_unique<CapturingReply>(out);
    EXPECT_TRUE(dispatch_command(req)) << name;
    Answer a{out->value, out->error, {}};
    const auto events = app.events();
    for (size_t i = before; i < events.size(); ++i) a.events.push_back(events[i].first);
    return a;
  }
};

TEST_F(PsnCommands, ConnectNeedsConsentAndAValidCode) {
  Answer a = call("psn_connect", {{"npsso", kFakeNpsso}, {"consent", false}});
  EXPECT_EQ(a.error, "Bitte bestätige zuerst die Hinweise zur inoffiziellen Schnittstelle von PlayStation.");
  // Without consent the code is rejected before any request reaches the fake server.
  EXPECT_TRUE(server.requests().empty());
  // A too-short code is refused as invalid and emits no event.
  a = call("psn_connect", {{"npsso", "short"}, {"consent", true}});
  EXPECT_EQ(a.error, describe_psn_error(PsnError::invalid_npsso()));
  EXPECT_TRUE(a.events.empty());
  a = call("psn_sync", nlohmann::json::object());
  EXPECT_EQ(a.error, "PlayStation ist nicht verbunden.");

  a = call("psn_connect", {{"npsso", kFakeNpsso}, {"consent", true}});
  ASSERT_TRUE(a.value) << a.error.value_or("");
  EXPECT_EQ((*a.value)["state"], "connected");
  EXPECT_EQ(a.events, (std::vector<std::string>{"psn-status"}));
  // Neither the reply nor the event carries a token or the code.
  const std::string reply = a.value->dump() + app.events().back().second.dump();
  for (const char* secret : {"access-1", "refresh-1", kFakeNpsso}) EXPECT_EQ(reply.find(secret), std::string::npos);
  // Cleared first so the check below proves this sync call set it.
  client->sync_requested = false;
  a = call("psn_sync", nlohmann::json::object());
  EXPECT_TRUE(a.value && a.value->is_null());
  EXPECT_TRUE(client->sync_requested);
  EXPECT_EQ(call("open_psn_page", {{"page", "elsewhere"}}).error, "Unbekannte Seite");
}

TEST_F(PsnCommands, DisconnectKeepsOrDeletesTheData) {
  connect();
  psn_tick(state, *client, app);
  ASSERT_EQ(query("SELECT COUNT(*) FROM psn_titles"), "3");
  // Kart Racer is also a Steam game; its catalogue title stays.
  const std::string title = query("SELECT title_id FROM psn_titles WHERE name = 'Kart Racer'");
  // A games row with platform steam pointing at the same title id keeps that catalogue title alive
  // through the full delete.
  ASSERT_TRUE(
      exec("INSERT INTO games (app_id, name, title_id, platform, first_seen_at, updated_at) VALUES (77, "
           "'Kart Racer', " +
           title + ", 'steam', 1, 1)"));

  // Keeping the data clears only the connection: online id and last sync status remain, consent
  // and connection times become NULL, and the keyring entries are removed.
  Answer a = call("psn_disconnect", {{"deleteData", false}});
  ASSERT_TRUE(a.value) << a.error.value_or("");
  EXPECT_EQ((*a.value)["state"], "disconnected");
  EXPECT_EQ((*a.value)["connected"], false);
  EXPECT_EQ(a.events, (std::vector<std::string>{"psn-status", "library-changed", "sessions-changed"}));
  EXPECT_EQ(query("SELECT online_id, consent_at, connected_at, last_sync_status FROM platform_accounts"),
            "FakeOnline|-|-|ok");
  EXPECT_EQ(query("SELECT COUNT(*) FROM psn_titles"), "3");
  EXPECT_TRUE(entries->entries().empty());

  a = call("psn_disconnect", {{"deleteData", true}});
  ASSERT_TRUE(a.value) << a.error.value_or("");
  EXPECT_EQ(query("SELECT COUNT(*) FROM psn_titles"), "0");
  EXPECT_EQ(query("SELECT COUNT(*) FROM platform_accounts"), "0");
  EXPECT_EQ(query("SELECT name FROM game_titles ORDER BY name"), "Kart Racer");
  // The full delete also removes the PSN titles, the account row and the psn image folder.
  EXPECT_FALSE(std::filesystem::exists(state.image_dir / "psn"));

  // The keyring refuses: the error text, and nothing else changes.
  connect();
  // Every keyring operation now fails, so the disconnect returns that text and leaves the account
  // row in place.
  entries->fail_with = "Schlüsselbund gesperrt";
  a = call("psn_disconnect", {{"deleteData", true}});
  EXPECT_EQ(a.error, "Schlüsselbund gesperrt");
  EXPECT_TRUE(a.events.empty());
  EXPECT_FALSE(client->connected);
  EXPECT_EQ(query("SELECT COUNT(*) FROM platform_accounts"), "1");
}

TEST_F(PsnCommands, StartupConnectsOnlyWithAStoredSignInAndAConnectedRow) {
  connect();
  EXPECT_TRUE(make_client()->connected);
  ASSERT_TRUE(exec("UPDATE platform_accounts SET connected_at = NULL"));
  // Without connected_at, the stored sign-in alone is not enough.
  EXPECT_FALSE(make_client()->connected);
  ASSERT_TRUE(exec("UPDATE platform_accounts SET connected_at = 5"));
  // Removes the refresh token through the client's own store, which shares the fixture's entries.
  ASSERT_TRUE(client->secret_store->remove());
  auto fresh = make_client();
  EXPECT_FALSE(fresh->connected);
  EXPECT_EQ(fresh->status_copy().state, "disconnected");
  EXPECT_EQ(fresh->status_copy().poll_interval_seconds, 60);
}

}  // namespace
