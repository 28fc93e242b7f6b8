#include <gtest/gtest.h>

#include "psn/psn_fixture.h"
#include "psn/psn_signin.h"

namespace {

const std::string k64(64, 'N');

TEST(PsnSignin, ExtractsTheNpssoValue) {
  const struct {
    std::string pasted;
    std::optional<std::string> value;
  } cases[] = {
      {"{\"npsso\":\"" + k64 + "\"}", k64},
      {"  \n {\"npsso\":\"" + k64 + "\"} \r\n", k64},
      {"\"" + k64 + "\"", k64},
      {k64, k64},
      {std::string(39, 'a'), std::nullopt},
      {std::string(40, 'a'), std::string(40, 'a')},
      {std::string(20, 'a') + " " + std::string(20, 'a'), std::nullopt},
      {std::string(20, 'a') + "\t" + std::string(20, 'a'), std::nullopt},
      {std::string(20, 'a') + "\u00A0" + std::string(20, 'a'), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_npsso(c.pasted), c.value) << c.pasted;
}

TEST(PsnSignin, FindsTheCodeInTheRedirect) {
  const struct {
    std::string location;
    std::optional<std::string> code;
  } cases[] = {
      {"x://r?code=v%41lue&cid=1", "v%41lue"}, {"x://r?cid=1&code=abc", "abc"},
      {"x://r?cid=1&state=2", std::nullopt},   {"x://r?code=&cid=1", std::nullopt},
      {"x://r/code=abc?cid=1", std::nullopt},  {"x://r", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(authorization_code(c.location), c.code) << c.location;
}

class PsnConnect : public PsnFixture {};

TEST_F(PsnConnect, SignsInStoresTheRefreshTokenAndRecordsTheAccount) {
  clock.now = 1'700'000'000;
  auto status = connect_psn_account(state, *client, "{\"npsso\":\"" + std::string(kFakeNpsso) + "\"}");
  ASSERT_TRUE(status) << describe_psn_error(status.error());
  EXPECT_TRUE(status->connected);
  EXPECT_EQ(status->state, "connected");
  EXPECT_EQ(status->online_id, "FakeOnline");
  EXPECT_EQ(status->connected_at, 1'700'000'000);
  EXPECT_TRUE(client->sync_requested);

  const auto authorize = server.requests_to("/account/api/authz/v3/oauth/authorize");
  ASSERT_EQ(authorize.size(), 1u);
  EXPECT_EQ(authorize[0].target,
            "/account/api/authz/v3/oauth/authorize?access_type=offline&client_id=test-client&redirect_uri=test.scheme%"
            "3A%2F%2Fredirect&response_type=code&scope=psn%3Amobile.v2.core+psn%3Aclientapp");
  EXPECT_EQ(authorize[0].headers.at("Cookie"), "npsso=" + std::string(kFakeNpsso));
  const auto token = server.requests_to("/account/api/authz/v3/oauth/token");
  ASSERT_EQ(token.size(), 1u);
  EXPECT_EQ(token[0].method, "POST");
  EXPECT_EQ(token[0].headers.at("Authorization"), "Basic dGVzdC1jbGllbnQ6dGVzdC1zZWNyZXQ=");
  EXPECT_EQ(token[0].headers.at("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(token[0].body,
            "code=abc123&redirect_uri=test.scheme%3A%2F%2Fredirect&grant_type=authorization_code&token_format=jwt");

  EXPECT_EQ(entries->entries().at("Orrelin/psn-refresh-token-0"),
            "{\"refresh_token\":\"refresh-1\",\"expires_at\":1705184000}");
  EXPECT_EQ(query("SELECT online_id, consent_at, connected_at, last_error FROM platform_accounts"),
            "FakeOnline|1700000000|1700000000|-");
  // A reconnect keeps the sync columns and the online id when the profile fails.
  ASSERT_TRUE(exec("UPDATE platform_accounts SET last_sync_at = 5, last_sync_status = 'ok', last_error = 'x'"));
  server.set_path("/api/userProfile/v1/internal/users/me/profiles", FakeReply{500, "", "text/plain", {}, {}});
  clock.now += 100;
  ASSERT_TRUE(connect_psn_account(state, *client, kFakeNpsso));
  EXPECT_EQ(query("SELECT online_id, consent_at, connected_at, last_sync_at, last_sync_status, last_error FROM "
                  "platform_accounts"),
            "FakeOnline|1700000100|1700000100|5|ok|-");
}

TEST_F(PsnConnect, FailureShapes) {
  const std::string invalid = describe_psn_error(PsnError::invalid_npsso());
  const struct {
    std::string path;
    FakeReply reply;
    std::string text;
  } cases[] = {
      {"/account/api/authz/v3/oauth/authorize", FakeReply{400, "", "text/plain", {}, {}}, invalid},
      {"/account/api/authz/v3/oauth/authorize", FakeReply{403, "", "text/plain", {}, {}}, invalid},
      {"/account/api/authz/v3/oauth/authorize", FakeReply{302, "", "text/plain", {{"Location", "x://r?state=1"}}, {}},
       invalid},
      {"/account/api/authz/v3/oauth/authorize", FakeReply{503, "", "text/plain", {}, {}},
       "PlayStation Network ist nicht erreichbar (HTTP 503)."},
      {"/account/api/authz/v3/oauth/authorize", FakeReply{429, "", "text/plain", {{"Retry-After", "120"}}, {}},
       "PlayStation Network begrenzt gerade die Anfragen. Neuer Versuch in 2 Min."},
      {"/account/api/authz/v3/oauth/token", FakeReply{400, "{}", "application/json", {}, {}}, invalid},
      {"/account/api/authz/v3/oauth/token", json_reply({{"access_token", "  "}, {"refresh_token", "r"}}),
       "Unerwartete Antwort von PlayStation Network: Antwort ohne access_token"},
      {"/account/api/authz/v3/oauth/token", json_reply({{"access_token", "a"}}),
       "Unerwartete Antwort von PlayStation Network: Antwort ohne refresh_token"},
  };
  for (const auto& c : cases) {
    serve_psn_account(server);
    server.set_path(c.path, c.reply);
    auto status = connect_psn_account(state, *client, kFakeNpsso);
    ASSERT_FALSE(status) << c.path;
    EXPECT_EQ(describe_psn_error(status.error()), c.text) << c.path;
    EXPECT_FALSE(client->connected);
    EXPECT_EQ(query("SELECT COUNT(*) FROM platform_accounts"), "0");
  }
  // A short value sends nothing.
  const auto before = server.requests().size();
  EXPECT_EQ(connect_psn_account(state, *client, std::string(39, 'a')).error(), PsnError::invalid_npsso());
  EXPECT_EQ(server.requests().size(), before);
  // The keyring refuses.
  serve_psn_account(server);
  entries->fail_with = "Schlüsselbund gesperrt";
  EXPECT_EQ(describe_psn_error(connect_psn_account(state, *client, kFakeNpsso).error()),
            "Unerwartete Antwort von PlayStation Network: Anmeldedaten konnten nicht sicher gespeichert werden: "
            "Schlüsselbund gesperrt");
}

TEST_F(PsnConnect, TokenExpiryDefaults) {
  clock.now = 1000;
  const struct {
    nlohmann::json body;
    int64_t access, refresh;
  } cases[] = {
      {{{"access_token", "a"}, {"refresh_token", "r"}}, 1000 + 3600, 1000 + 2'592'000},
      {{{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", 1800.5}}, 1000 + 3600, 1000 + 2'592'000},
      {{{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", -10}, {"refresh_token_expires_in", 60}},
       990,
       1060},
  };
  for (const auto& c : cases) {
    server.set_path("/account/api/authz/v3/oauth/token", json_reply(c.body));
    auto tokens = request_psn_token(*client, psn_refresh_form("r"));
    ASSERT_TRUE(tokens);
    EXPECT_EQ(tokens->access_expires_at, c.access);
    EXPECT_EQ(tokens->refresh_expires_at, c.refresh);
  }
}

}  // namespace
