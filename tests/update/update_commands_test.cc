// The four self-update commands through the real dispatcher.
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "commands/dispatcher.h"
#include "db/meta.h"
#include "support/play_fixture.h"
#include "support/tracker_fakes.h"
#include "update/update_install.h"
#include "updater_fixture.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Fixture that registers the tracking state next to the updater from UpdaterFixture, so the
// commands can find both shared states. The constructor calls updater() once before any test body
// runs.
class UpdateCommands : public UpdaterFixture {
 protected:
  TrackerFixture tracking;
  UpdateCommands() {
    app.states().manage(tracking.state);
    (void)updater();
  }

  // Sends one command through dispatch_command for the app `on`, with `args` as its payload and
  // window "main". It then waits in join_blocking and checks that exactly one answer was captured.
  // The returned reply holds either `value` or `error`.
  std::shared_ptr<CapturedReply> call(FakeApp& on, const std::string& name, const json& args = json::object()) {
    auto out = std::make_shared<CapturedReply>();
    CommandRequest req;
    req.name = name;
    req.payload = args;
    req.app = &on;
    req.window = "main";
    req.reply = std::make_unique<CapturingReply>(out);
    // The name must be one the dispatcher knows. The answer count is only read after
    // join_blocking, so any work the app queued as blocking has already finished.
    EXPECT_TRUE(dispatch_command(req)) << name;
    on.join_blocking();
    EXPECT_EQ(out->answers, 1) << name;
    return out;
  }
  // The same call against the fixture's own app, which holds both the tracking state and the
  // updater.
  std::shared_ptr<CapturedReply> call(const std::string& name, const json& args = json::object()) {
    return call(app, name, args);
  }
  // Reads the raw meta value behind the automatic check and unwraps the database result. It yields
  // std::nullopt when the key was never written, which is what RefusedSwitchesWriteNothing relies
  // on.
  std::optional<std::string> stored() {
    return with_db(*tracking.state, [](Database& db) { return meta_get(db, "update_auto_check").value(); });
  }
};

// A read must not announce anything. The exact dump also fixes the key order and shows autoCheck
// defaulting to true when nothing is stored.
TEST_F(UpdateCommands, StatusBeforeAnyCheck) {
  auto r = call("get_update_status");
  ASSERT_TRUE(r->value) << r->error.value_or("");
  EXPECT_EQ(r->value->dump(), R"({"currentVersion":"0.1.0","available":null,"checking":false,"installing":false,)"
                              R"("lastCheckedAt":null,"lastError":null,"autoCheck":true,"configured":true})");
  EXPECT_EQ(event_count(), 0u);
}

// Each switch must persist "0" or "1", send exactly one update-status event equal to the reply,
// and be visible to a later get_update_status.
TEST_F(UpdateCommands, SwitchingTheAutomaticCheckStoresAnnouncesAndAnswers) {
  auto off = call("set_update_auto_check", {{"enabled", false}});
  ASSERT_TRUE(off->value) << off->error.value_or("");
  EXPECT_EQ((*off->value)["autoCheck"], false);
  EXPECT_EQ(stored(), "0");
  auto sent = events("update-status");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], *off->value);
  EXPECT_EQ((*call("get_update_status")->value)["autoCheck"], false);

  auto on = call("set_update_auto_check", {{"enabled", true}});
  EXPECT_EQ((*on->value)["autoCheck"], true);
  EXPECT_EQ(stored(), "1");
  // The second switch adds one event, so each change is announced once.
  EXPECT_EQ(events("update-status").size(), 2u);

  // Only a stored "0" is off.
  ASSERT_TRUE(with_db(*tracking.state, [](Database& db) { return meta_set(db, "update_auto_check", "false"); }));
  EXPECT_EQ((*call("get_update_status")->value)["autoCheck"], true);
}

// Both a string "false" and a missing argument are refused before anything is written, so the
// stored value stays absent.
TEST_F(UpdateCommands, RefusedSwitchesWriteNothing) {
  auto text = call("set_update_auto_check", {{"enabled", "false"}});
  EXPECT_EQ(
      text->error,
      "invalid args `enabled` for command `set_update_auto_check`: invalid type: string \"false\", expected a boolean");
  auto missing = call("set_update_auto_check");
  ASSERT_TRUE(missing->error);
  EXPECT_EQ(stored(), std::nullopt);

  // Before the start-up built the shared state.
  FakeApp early;
  // This app has the updater but no tracking state. The switch must fail with an error mentioning
  // "state" and send no event.
  early.states().manage(std::make_shared<Updater>(config()));
  auto r = call(early, "set_update_auto_check", {{"enabled", false}});
  ASSERT_TRUE(r->error);
  EXPECT_NE(r->error->find("state"), std::string::npos) << *r->error;
  EXPECT_TRUE(early.events().empty());
  // The status still reads (the setting counts as on).
  EXPECT_EQ((*call(early, "get_update_status")->value)["autoCheck"], true);
}

// Dropping the meta table makes the write fail. The user sees the German database prefix, and no
// status is announced.
TEST_F(UpdateCommands, ADatabaseFailureIsTheDatabaseText) {
  with_db(*tracking.state, [](Database& db) { exec_sql(db, "DROP TABLE meta"); });
  auto r = call("set_update_auto_check", {{"enabled", false}});
  ASSERT_TRUE(r->error);
  EXPECT_TRUE(r->error->starts_with("Datenbankfehler: ")) << *r->error;
  EXPECT_EQ(event_count(), 0u);
}

// With no offer, install answers kNoUpdateText. After publishing 0.2.0, a check offers it. A 503
// on the manifest gives the German unavailable text.
TEST_F(UpdateCommands, CheckAndInstallAnswerStatusOrUserText) {
  auto none = call("install_update");
  EXPECT_EQ(none->error, kNoUpdateText);

  publish("0.2.0");
  auto checked = call("check_for_update");
  ASSERT_TRUE(checked->value) << checked->error.value_or("");
  EXPECT_EQ((*checked->value)["available"]["version"], "0.2.0");

  server.serve_status("/updates/latest.json", 503);
  auto failed = call("check_for_update");
  EXPECT_EQ(failed->error, "Der Update-Server ist gerade nicht erreichbar. Bitte später erneut versuchen.");

  // The failed check did not clear the earlier offer, so install still proceeds. It answers null,
  // runs the installer with 7 argv entries and leaves exit code 0.
  auto installed = call("install_update");
  ASSERT_TRUE(installed->value) << installed->error.value_or("");
  EXPECT_TRUE(installed->value->is_null());
  EXPECT_EQ(installer_argv().size(), 7u);
  EXPECT_EQ(app.exit_code(), 0);
}

// With the endpoints cleared, the updater reports configured false. The check answers a plain
// status without contacting the server, and install has no offer.
TEST_F(UpdateCommands, WithoutUpdatesSetUpTheCommandsAskNoServerAndReportNoError) {
  publish("0.2.0");
  FakeApp bare;
  bare.states().manage(tracking.state);
  UpdaterConfig cfg = config();
  cfg.endpoints.clear();
  bare.states().manage(std::make_shared<Updater>(cfg));
  auto checked = call(bare, "check_for_update");
  ASSERT_TRUE(checked->value) << checked->error.value_or("");
  EXPECT_EQ(checked->value->dump(), R"({"currentVersion":"0.1.0","available":null,"checking":false,"installing":false,)"
                                    R"("lastCheckedAt":null,"lastError":null,"autoCheck":true,"configured":false})");
  EXPECT_EQ(call(bare, "install_update")->error, kNoUpdateText);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(bare.events().empty());
}

}  // namespace
