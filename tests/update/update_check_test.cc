// The update check against a loopback HTTPS server: what is offered, what is cleared, the events
// and the user texts of failures.
#include "update/update_check.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "commands/update_json.h"
#include "update/update_install.h"
#include "updater_fixture.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The helpers read the status and the pending download only under their own mutexes, the same
// locks the check takes, so a reading never sees a half-written value.
class UpdateCheck : public UpdaterFixture {
 public:
  AppResult<UpdateStatus> check() { return run_update_check(app, updater()); }
  std::optional<UpdateInfo> available() {
    MutexLock lock(updater().status_mutex);
    return updater().status.available;
  }
  bool has_pending() {
    MutexLock lock(updater().pending_mutex);
    return updater().pending.has_value();
  }
};

// Notes keep their surrounding spaces in the reply. lastCheckedAt must lie between clock readings
// taken before and after the check, so it is Unix seconds from the system clock. A newer version
// also leaves a pending download behind, and the second event equals the returned status.
TEST_F(UpdateCheck, ANewerVersionIsOfferedWithNotesAndDate) {
  TempLog log;
  publish("0.2.0", {{"notes", "  - Schneller Start\n- Neue Seite  "}, {"pub_date", "2025-03-01T12:00:00+01:00"}});
  const int64_t before = SystemClock::instance().now_unix();
  auto status = check();
  const int64_t after = SystemClock::instance().now_unix();
  ASSERT_TRUE(status) << status.error().text;

  const ordered_json reply = serialize_update_status(*status);
  EXPECT_EQ(reply["available"].dump(),
            R"({"version":"0.2.0","notes":"  - Schneller Start\n- Neue Seite  ","date":"2025-03-01T12:00:00+01:00"})");
  EXPECT_FALSE(reply["checking"]);
  EXPECT_TRUE(reply["lastError"].is_null());
  ASSERT_TRUE(reply["lastCheckedAt"].is_number_integer());
  EXPECT_GE(reply["lastCheckedAt"].get<int64_t>(), before);
  EXPECT_LE(reply["lastCheckedAt"].get<int64_t>(), after);
  EXPECT_TRUE(has_pending());
  EXPECT_EQ(log.count("INFO  Update verfügbar: 0.2.0"), 1) << log.text();

  // One event as the check starts, one as it ends with the answer.
  auto sent = events("update-status");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0]["checking"]);
  EXPECT_TRUE(sent[0]["available"].is_null());
  EXPECT_EQ(sent[1], reply);
  EXPECT_EQ(server.requests().front(), "GET /updates/latest.json application/json");
}

// Each round first gets 0.2.0 offered, then checks the lower or equal version, which must clear
// both the offer and the pending download, so install_update answers with the no-update text.
// 0.1.0-rc.1 sorts below 0.1.0.
TEST_F(UpdateCheck, AnEqualOrLowerVersionClearsAnEarlierOffer) {
  for (const char* version : {"0.1.0", "0.0.9", "0.1.0-rc.1"}) {
    publish("0.2.0");
    ASSERT_TRUE(check());
    ASSERT_TRUE(available());

    publish(version);
    auto status = check();
    ASSERT_TRUE(status) << version << ": " << status.error().text;
    EXPECT_EQ(status->fields.available, std::nullopt) << version;
    EXPECT_FALSE(has_pending()) << version;
    EXPECT_EQ(install_update(app, updater()).error().text, kNoUpdateText);
  }
  // Build metadata alone makes a version greater.
  publish("0.1.0+1");
  EXPECT_EQ(check()->fields.available->version, "0.1.0+1");
}

// Notes made only of white space, including the ideographic space U+3000, become null, and a
// manifest without pub_date gives a null date.
TEST_F(UpdateCheck, NotesOfOnlyWhiteSpaceAndAMissingDateAreNull) {
  publish("0.2.0", {{"notes", " \n\t\u3000\n "}});
  auto status = check();
  ASSERT_TRUE(status) << status.error().text;
  EXPECT_EQ(serialize_update_status(*status)["available"].dump(), R"({"version":"0.2.0","notes":null,"date":null})");
}

// A status 500 fails the check with the server text but keeps the earlier offer and pending
// download; the last event carries the error and the old offer together, with checking false and a
// check time.
TEST_F(UpdateCheck, AFailedCheckKeepsTheEarlierOffer) {
  publish("0.2.0");
  ASSERT_TRUE(check());
  server.serve_status("/updates/latest.json", 500, "kaputt");
  auto status = check();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text, kUpdateServerText);
  EXPECT_EQ(available()->version, "0.2.0");
  EXPECT_TRUE(has_pending());
  const auto last = events("update-status").back();
  EXPECT_EQ(last["lastError"], kUpdateServerText);
  EXPECT_EQ(last["available"]["version"], "0.2.0");
  EXPECT_FALSE(last["checking"]);
  EXPECT_TRUE(last["lastCheckedAt"].is_number_integer());
}

// Every case starts from a 404 for the manifest, a fresh app and a fresh Updater, then arrange
// changes the server or the config. Network, status, certificate and http-redirect failures give
// the server text, a missing signature the signature text, and all else the "Update
// fehlgeschlagen: " prefix with the raw message. After each failure last_error equals the returned
// text and checking and busy are cleared.
TEST_F(UpdateCheck, FailuresBecomeTheThreeUserTexts) {
  const std::string update_failed = "Update fehlgeschlagen: ";
  struct Case {
    const char* what;
    std::function<void(UpdateCheck&, UpdaterConfig&)> arrange;
    std::string expected;  // the full text, or a prefix ending in ": "
  };
  const std::vector<Case> cases = {
      {"manifest 404", [](UpdateCheck& t, UpdaterConfig&) { t.server.serve_status("/updates/latest.json", 404); },
       std::string(kUpdateServerText)},
      {"nothing listens",
       [](UpdateCheck&, UpdaterConfig& c) { c.endpoints = {"https://127.0.0.1:1/updates/latest.json"}; },
       std::string(kUpdateServerText)},
      {"unknown host",
       [](UpdateCheck&, UpdaterConfig& c) { c.endpoints = {"https://updates.invalid/updates/latest.json"}; },
       std::string(kUpdateServerText)},
      {"certificate of another authority",
       [](UpdateCheck& t, UpdaterConfig& c) {
         t.publish("0.2.0");
         c.ca_file = test_tls().other_ca_file.string();
       },
       std::string(kUpdateServerText)},
      {"certificate checked against the system's authorities",
       [](UpdateCheck& t, UpdaterConfig& c) {
         t.publish("0.2.0");
         c.ca_file.reset();
       },
       std::string(kUpdateServerText)},
      {"manifest redirected to http",
       [](UpdateCheck& t, UpdaterConfig&) {
         t.server.redirect("/updates/latest.json", "http://127.0.0.1:" + std::to_string(t.server.port()) + "/x");
       },
       std::string(kUpdateServerText)},
      {"entry without signature",
       [](UpdateCheck& t, UpdaterConfig&) {
         t.serve_manifest(R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://127.0.0.1/x"}}})");
       },
       std::string(kUpdateSignatureText)},
      {"manifest not JSON", [](UpdateCheck& t, UpdaterConfig&) { t.serve_manifest("<html>"); }, update_failed},
      {"bad date",
       [](UpdateCheck& t, UpdaterConfig&) {
         t.publish("0.2.0", {{"pub_date", "1. März 2025"}});
       },
       update_failed},
      {"download over http",
       [](UpdateCheck& t, UpdaterConfig&) { t.serve_manifest(manifest("0.2.0", "http://127.0.0.1/setup", "c2ln")); },
       update_failed + "the update download http://127.0.0.1/setup is not an https URL"},
      {"no download for this system",
       [](UpdateCheck& t, UpdaterConfig&) {
         t.serve_manifest(
             R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"https://a/w","signature":"s"}}})");
       },
       update_failed + "the update manifest has no download for the target `linux-x86_64-installer`"},
      {"endpoint over http",
       [](UpdateCheck&, UpdaterConfig& c) { c.endpoints = {"http://127.0.0.1/updates/latest.json"}; },
       update_failed + "the update endpoint http://127.0.0.1/updates/latest.json is not an https URL"},
  };
  for (const auto& c : cases) {
    FakeApp fresh;
    UpdaterConfig cfg = config();
    server.serve_status("/updates/latest.json", 404);
    c.arrange(*this, cfg);
    Updater u(cfg);
    auto status = run_update_check(fresh, u);
    ASSERT_FALSE(status) << c.what;
    // A prefix is enough where the rest is the parser's or the validator's own message.
    if (c.expected.ends_with(": "))
      EXPECT_TRUE(status.error().text.starts_with(c.expected)) << c.what << ": " << status.error().text;
    else
      EXPECT_EQ(status.error().text, c.expected) << c.what;
    MutexLock lock(u.status_mutex);
    EXPECT_EQ(u.status.last_error, status.error().text) << c.what;
    EXPECT_FALSE(u.status.checking);
    EXPECT_FALSE(u.busy);
  }
}

// The first endpoint answers 404, so the second is asked, and its redirect to another https URL on
// the same server is followed to the manifest.
TEST_F(UpdateCheck, RedirectsOverHttpsAndTheSecondEndpointAreFollowed) {
  publish("0.2.0");
  server.redirect("/moved.json", server.url("/updates/latest.json"));
  UpdaterConfig cfg = config();
  cfg.endpoints = {server.url("/missing.json"), server.url("/moved.json")};
  Updater u(cfg);
  auto status = run_update_check(app, u);
  ASSERT_TRUE(status) << status.error().text;
  EXPECT_EQ(status->fields.available->version, "0.2.0");
}

// With busy set and installing in the status, the check returns the current status at once:
// installing true, checking false, no check time, no event, no request, and busy stays set.
TEST_F(UpdateCheck, ACheckDuringAnInstallationAnswersAtOnceAndChangesNothing) {
  publish("0.2.0");
  {
    MutexLock lock(updater().status_mutex);
    updater().status.installing = true;
  }
  updater().busy = true;
  auto status = check();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->fields.installing);
  EXPECT_FALSE(status->fields.checking);
  EXPECT_EQ(status->fields.last_checked_at, std::nullopt);
  EXPECT_EQ(event_count(), 0u);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(updater().busy);
}

// Without endpoints or without a key, the reply says configured false with every other field null,
// nothing is asked, no event is sent and busy is not taken. The fixture's set-up updater then does
// ask the same server.
TEST_F(UpdateCheck, WithoutUpdatesSetUpACheckAsksNothingAndSaysSo) {
  publish("0.2.0");
  for (auto unset : {+[](UpdaterConfig& c) { c.endpoints.clear(); }, +[](UpdaterConfig& c) { c.public_key.clear(); }}) {
    UpdaterConfig cfg = config();
    unset(cfg);
    Updater u(cfg);
    auto status = run_update_check(app, u);
    ASSERT_TRUE(status) << status.error().text;
    const ordered_json reply = serialize_update_status(*status);
    EXPECT_EQ(reply["configured"], false);
    EXPECT_TRUE(reply["available"].is_null());
    EXPECT_TRUE(reply["lastCheckedAt"].is_null());
    EXPECT_TRUE(reply["lastError"].is_null());
    EXPECT_FALSE(u.busy);
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(event_count(), 0u);
  // Set up, the same server is asked.
  auto status = check();
  ASSERT_TRUE(status) << status.error().text;
  EXPECT_TRUE(status->configured);
  EXPECT_FALSE(server.requests().empty());
}

// Matching ignores case, as "Invalid SIGNATURE" and "Could not Connect" show. A text mentioning
// "signature" maps to the signature text even beside network words; connection, DNS, timeout,
// request and status-code texts map to the server text; anything else, even an empty text, gets
// the failure prefix.
TEST(FriendlyUpdateError, MapsToTheThreeTexts) {
  const std::string sig(kUpdateSignatureText), server(kUpdateServerText);
  const std::pair<const char*, std::string> cases[] = {
      {"update signature rejected: the signature does not match the file", sig},
      {"Invalid SIGNATURE", sig},
      {"network down and the signature is odd", sig},
      {"DNS lookup failed", server},
      {"Could not Connect", server},
      {"Operation timed out after 30000 ms", server},
      {"error sending request for url (https://x)", server},
      {"request to https://x failed with status code 503", server},
      {"Network is unreachable", server},
      {"invalid update manifest: not a JSON object",
       "Update fehlgeschlagen: invalid update manifest: not a JSON object"},
      {"Disk Full", "Update fehlgeschlagen: Disk Full"},
      {"", "Update fehlgeschlagen: "},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(friendly_update_error(error), text) << error;
}

}  // namespace
