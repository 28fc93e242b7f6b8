/*
 * Builds the state every PSN test shares: the constructor serves the fake account endpoints,
 * places images in a temporary folder, creates a client and registers it with the fake app.
 * make_client writes the fake server's addresses and client settings into the meta table and then
 * creates a client from them. It can be called again to get a fresh client over the same database
 * and keyring entries. Helpers run SQL under the database mutex and flatten results to strings for
 * comparison.
 */
#pragma once
// A PlayStation client over an in-memory database, a fake clock, credential entries in memory
// and the fake account service and web API on the loopback HTTPS server.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/meta.h"
#include "psn/psn_client.h"
#include "psn/psn_signin.h"
#include "psn/psn_startup.h"
#include "psn/psn_status.h"
#include "support/fake_app.h"
#include "support/fake_web_server.h"
#include "support/psn_fakes.h"
#include "support/temp_dir.h"
#include "support/tracker_fakes.h"

class PsnFixture : public ::testing::Test {
 protected:
  PsnFixture() {
    serve_psn_account(server);
    state.image_dir = tmp / "images";
    client = make_client();
    app.states().manage(client);
  }

  std::shared_ptr<PsnClient> make_client() {
    {
      // The lock covers only the meta writes; the block ends before create_psn_client runs.
      MutexLock lock(state.db_mutex);
      const PsnSettings s = fake_psn_settings(server);
      for (const auto& [k, v] : {std::pair{"psn_account_url", s.account_base_url},
                                 {"psn_api_url", s.api_base_url},
                                 {"psn_client_id", s.client_id},
                                 {"psn_client_credentials", s.client_credentials},
                                 {"psn_redirect_uri", s.redirect_uri}})
        EXPECT_TRUE(meta_set(state.db, k, v));
    }
    PsnClientOptions options;
    options.image_folder = state.image_dir;
    // A new store per client over the shared entries, so a fresh client finds the token an earlier
    // one saved.
    options.secret_store = std::make_unique<CredentialStore>(entries, "Orrelin", "psn-refresh-token");
    options.ca_file = server.ca_file();
    options.clock = &clock;
    options.connect_timeout = std::chrono::milliseconds(2000);
    // Tests that stall the server rely on this 3000 ms total.
    options.total_timeout = std::chrono::milliseconds(3000);
    return create_psn_client(state, std::move(options));
  }

  void connect() {
    auto status = connect_psn_account(state, *client, kFakeNpsso);
    ASSERT_TRUE(status) << describe_psn_error(status.error());
  }

  bool exec(const std::string& sql) {
    MutexLock lock(state.db_mutex);
    return state.db.exec(sql).has_value();
  }

  // Rows are joined by newlines and columns by '|', NULL shows as '-', and failures come back as
  // 'error: ' text, so tests compare a single string.
  std::string query(const std::string& sql) {
    MutexLock lock(state.db_mutex);
    auto stmt = state.db.prepare(sql);
    if (!stmt) return "error: " + stmt.error().text;
    std::string out;
    while (true) {
      auto row = stmt->step();
      if (!row) return "error: " + row.error().text;
      if (!*row) break;
      if (!out.empty()) out += "\n";
      for (int c = 0; c < sqlite3_column_count(stmt->handle()); ++c) {
        if (c) out += "|";
        out += stmt->is_null(c) ? "-" : stmt->text(c);
      }
    }
    return out;
  }

  std::vector<std::string> event_names() const {
    std::vector<std::string> out;
    for (const auto& e : app.events()) out.push_back(e.first);
    return out;
  }

  TempDir tmp;
  FakeWebServer server;
  std::shared_ptr<MemoryEntries> entries = std::make_shared<MemoryEntries>();
  // Declared before clock and state, which bind to its members during construction.
  TrackerFixture fx;
  FakeClock& clock = *fx.clock;
  AppState& state = *fx.state;
  FakeApp app;
  std::shared_ptr<PsnClient> client;
};
