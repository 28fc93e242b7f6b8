/*
 * Covers how PSN failures are described and classified. It checks the German user texts per error
 * kind and the mapping from HTTP outcomes to error kinds. It also checks the web API wrapper's
 * handling of JSON bodies, error objects, timeouts and redirects against the fixture's loopback
 * server. Two small settings helpers are checked at the end.
 */
#include <gtest/gtest.h>

#include "psn/psn_error.h"
#include "psn/psn_fixture.h"

namespace {

// Builds an outcome that reached the server, with the given status, body and headers.
HttpOutcome response(long status, std::string body = "", HttpPairs headers = {}) {
  return HttpResponse{status, std::move(headers), std::move(body), false};
}

TEST(PsnErrors, GermanTexts) {
  const struct {
    PsnError error;
    std::string text;
  } cases[] = {
      {PsnError::invalid_npsso(),
       "Der NPSSO Code ist ungültig oder abgelaufen. Hole ihn erneut, während du bei playstation.com angemeldet bist."},
      {PsnError::auth_expired(), "Die Anmeldung bei PlayStation ist abgelaufen. Bitte verbinde dein Konto erneut."},
      {PsnError::rate_limited(std::nullopt),
       "PlayStation Network begrenzt gerade die Anfragen. Quellarc wartet automatisch."},
      {PsnError::rate_limited(61), "PlayStation Network begrenzt gerade die Anfragen. Neuer Versuch in 2 Min."},
      {PsnError::rate_limited(60), "PlayStation Network begrenzt gerade die Anfragen. Neuer Versuch in 1 Min."},
      {PsnError::rate_limited(0), "PlayStation Network begrenzt gerade die Anfragen. Neuer Versuch in 0 Min."},
      {PsnError::not_available(), "Die Daten sind bei PlayStation nicht verfügbar."},
      {PsnError::network("HTTP 503"), "PlayStation Network ist nicht erreichbar (HTTP 503)."},
      {PsnError::unexpected("x"), "Unerwartete Antwort von PlayStation Network: x"},
  };
  // Retry waits are shown as whole minutes rounded up: 61 seconds gives 2, 60 gives 1 and 0 gives
  // 0; an unknown wait gives the automatic-wait sentence.
  for (const auto& c : cases) EXPECT_EQ(describe_psn_error(c.error), c.text);
}

TEST(PsnErrors, HttpFailuresMapToTheirKinds) {
  // 300 characters, so the 120-character cut ends after 100 a's and 20 b's.
  const std::string long_body = std::string(100, 'a') + std::string(100, 'b') + std::string(100, 'c');
  const struct {
    HttpOutcome outcome;
    PsnError expected;
  } cases[] = {
      {std::unexpected(HttpError{HttpError::Kind::Transport, 0, "Connection refused"}),
       PsnError::network("Connection refused")},
      {response(401), PsnError::auth_expired()},
      {response(403), PsnError::auth_expired()},
      {response(404), PsnError::not_available()},
      {response(429, "", {{"retry-after", "120"}}), PsnError::rate_limited(120)},
      {response(429, "", {{"retry-after", " +45 "}}), PsnError::rate_limited(45)},
      // Held to the wait the retry time uses, so the text tells that same wait.
      {response(429, "", {{"retry-after", "999999999"}}), PsnError::rate_limited(3600)},
      {response(429, "", {{"retry-after", "0"}}), PsnError::rate_limited(30)},
      {response(429, "", {{"retry-after", "-5"}}), PsnError::rate_limited(std::nullopt)},
      {response(429, "", {{"retry-after", ""}}), PsnError::rate_limited(std::nullopt)},
      {response(429, "", {{"retry-after", "Wed, 21 Oct 2015 07:28:00 GMT"}}), PsnError::rate_limited(std::nullopt)},
      {response(429, "", {{"retry-after", "99999999999999999999999"}}), PsnError::rate_limited(std::nullopt)},
      {response(429), PsnError::rate_limited(std::nullopt)},
      {response(503), PsnError::network("HTTP 503")},
      {response(418, long_body), PsnError::unexpected("HTTP 418 " + long_body.substr(0, 120))},
      {response(418, ""), PsnError::unexpected("HTTP 418 ")},
  };
  // Retry-After accepts surrounding spaces and a plus sign, and its values are held between 30 and
  // 3600 seconds. Negative, empty, date-form or overflowing values mean no known wait. For other
  // statuses, 401 and 403 are expired sign-ins, 404 is unavailable data and 503 is a network
  // failure. Anything else is unexpected, with the status and the start of the body.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(map_psn_http_error(cases[i].outcome), cases[i].expected) << i;
  // 120 characters, not bytes.
  std::string umlauts;
  // 130 two-byte umlauts are 260 bytes; the expected text keeps 120 of them, 240 bytes, so no
  // character is split.
  for (int i = 0; i < 130; ++i) umlauts += "ä";
  std::string first;
  for (int i = 0; i < 120; ++i) first += "ä";
  EXPECT_EQ(map_psn_http_error(response(418, umlauts)), PsnError::unexpected("HTTP 418 " + first));
}

TEST(PsnErrors, JsonValueToString) {
  // Strings are trimmed and blank ones count as absent; numbers and null are never read as
  // strings.
  EXPECT_EQ(json_value_to_string(nlohmann::json("   ")), std::nullopt);
  EXPECT_EQ(json_value_to_string(nlohmann::json(" abc ")), "abc");
  EXPECT_EQ(json_value_to_string(nlohmann::json(5)), std::nullopt);
  EXPECT_EQ(json_value_to_string(nlohmann::json(nullptr)), std::nullopt);
}

// Uses the PSN fixture unchanged, for its server and client.
class PsnApi : public PsnFixture {};

TEST_F(PsnApi, AnswersAndErrorBodiesOfTheWebApi) {
  const struct {
    FakeReply reply;
    std::optional<PsnError> error;
  } cases[] = {
      {json_reply({{"ok", 1}}), std::nullopt},
      {FakeReply{200, "<html>", "text/html", {}, {}}, PsnError::unexpected("")},
      {json_reply({{"error", {{"message", "Access TOKEN invalid"}}}}), PsnError::auth_expired()},
      {json_reply({{"error", "Not Found"}}), PsnError::not_available()},
      {json_reply({{"error", {{"code", 5}}}}), PsnError::unexpected("{\"code\":5}")},
      {json_reply({{"error", {{"message", "expired session"}}}}), PsnError::auth_expired()},
      {json_reply({{"error", "unauthorized"}}), PsnError::auth_expired()},
      {json_reply({{"error", {{"message", "Something else"}}}}), PsnError::unexpected("Something else")},
      {FakeReply{500, "x", "text/plain", {}, {}}, PsnError::network("HTTP 500")},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    server.set_path("/api/probe", cases[i].reply);
    // The client adds the /api prefix and form-encodes the query: a space becomes '+' and '&'
    // becomes %26.
    auto got = psn_api_get(*client, "/probe", {{"a b", "c&d"}}, "tok");
    if (!cases[i].error) {
      ASSERT_TRUE(got) << i;
      EXPECT_EQ((*got)["ok"], 1);
      continue;
    }
    ASSERT_FALSE(got) << i;
    // The parser's message varies, so the non-JSON case is checked only by kind and the fixed
    // prefix.
    if (i == 1) {
      EXPECT_EQ(got.error().kind, PsnError::Kind::Unexpected);
      EXPECT_TRUE(got.error().text.starts_with("Ungültiges JSON: ")) << got.error().text;
    } else {
      EXPECT_EQ(got.error(), *cases[i].error) << i;
    }
  }
  const auto seen = server.requests_to("/api/probe");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].target, "/api/probe?a+b=c%26d");
  EXPECT_EQ(seen[0].headers.at("Authorization"), "Bearer tok");
  EXPECT_EQ(seen[0].user_agent, "Orrelin-Desktop/0.3");
}

TEST_F(PsnApi, AStalledAnswerIsANetworkFailure) {
  // The 5000 ms delay outlasts the fixture's 3000 ms total timeout.
  server.set_path("/api/slow", FakeReply{200, "{}", "application/json", {}, std::chrono::milliseconds(5000)});
  auto got = psn_api_get(*client, "/slow", {}, "tok");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, PsnError::Kind::Network);
}

TEST_F(PsnApi, TheBearerTokenStaysWithItsHostOnARedirect) {
  FakeWebServer other;
  other.set("/landing", json_reply({{"ok", 1}}));
  // The redirect goes to a second server on its own port, and the landing request must arrive
  // without Authorization.
  server.set_path(
      "/api/moved",
      FakeReply{302,
                "",
                "text/plain",
                {{"Location", "https://localhost:" + other.base().substr(other.base().rfind(':') + 1) + "/landing"}},
                {}});
  auto got = psn_api_get(*client, "/moved", {}, "secret-token");
  ASSERT_TRUE(got) << describe_psn_error(got.error());
  const auto seen = other.requests_to("/landing");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].headers.contains("Authorization"));
}

TEST_F(PsnApi, OnlyHttpAndHttpsAreFollowed) {
  // A redirect to a file URL is refused and reported as a network failure.
  server.set_path("/api/file", FakeReply{302, "", "text/plain", {{"Location", "file:///etc/passwd"}}, {}});
  auto got = psn_api_get(*client, "/file", {}, "tok");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, PsnError::Kind::Network);
}

TEST(PsnClientSettings, ClientCredentialsFromIdAndSecret) {
  EXPECT_EQ(basic_credentials("test-client", "test-secret"), "dGEblK1ngNccjkZ2zQGejY5wESLcLFU=");
}

TEST(PsnClientSettings, BaseAddressesLoseTrailingSlashes) {
  // Every trailing slash goes, not just the last.
  EXPECT_EQ(strip_trailing_slashes("https://a.example/api//"), "https://a.example/api");
  // The sign-in cookie page is built from the default settings' account address.
  EXPECT_EQ(psn_sso_cookie_page(default_psn_settings()), "https://ca.account.sony.com/api/v1/ssocookie");
}

}  // namespace
