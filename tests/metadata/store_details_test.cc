/*
 * Tests how the store's app-details reply is turned into a StoreResult, which is either details,
 * not found or a failure carrying user-facing text. parse_store_reply takes the app id that was
 * asked for and the body, looks up the entry under that id's key and checks success, data and
 * steam_appid before it extracts fields. fetch_store_details requests the same endpoint from a
 * FakeWebServer through a curl agent and maps HTTP status, the size limit, redirects and
 * connection errors onto that same variant.
 */
#include "metadata/store_details.h"

#include <gtest/gtest.h>

#include "support/fake_web_server.h"
#include "support/metadata_fakes.h"

namespace {

// Only store_name is set, so an equality check also shows that no other field was filled in.
StoreDetails named(const char* name) {
  StoreDetails d;
  d.store_name = name;
  return d;
}

std::string reply_for(uint32_t id, const std::string& entry) {
  return "{\"" + std::to_string(id) + "\":" + entry + "}";
}

TEST(StoreReply, Outcomes) {
  // The cases show that a missing id key or a missing data field is a failure, while success being
  // false or not a boolean, an entry that is not an object, or a steam_appid naming another app
  // counts as not found; data that is not an object still gives empty details.
  struct Case {
    const char* what;
    std::string body;
    StoreResult result;
  } cases[] = {
      {"success false", reply_for(570, R"({"success":false})"), StoreNotFound{}},
      {"success not a boolean", reply_for(570, R"({"success":"true","data":{}})"), StoreNotFound{}},
      {"entry not an object", reply_for(570, "[]"), StoreNotFound{}},
      {"another app", reply_for(570, R"({"success":true,"data":{"steam_appid":571,"name":"Other"}})"), StoreNotFound{}},
      {"no app key", R"({"571":{"success":true,"data":{}}})", StoreFailure{"App ID fehlt in der Antwort"}},
      {"top level array", "[1,2]", StoreFailure{"App ID fehlt in der Antwort"}},
      {"no data", reply_for(570, R"({"success":true})"), StoreFailure{"Feld 'data' fehlt"}},
      {"data not an object", reply_for(570, R"({"success":true,"data":[1]})"), StoreDetails{}},
      {"negative id is not examined", reply_for(570, R"({"success":true,"data":{"steam_appid":-1,"name":"N"}})"),
       named("N")},
      {"same id", reply_for(570, R"({"success":true,"data":{"steam_appid":570,"name":" Dota 2 "}})"), named("Dota 2")},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_store_reply(570, c.body), c.result) << c.what;

  // The message continues with the JSON parser's own detail after the prefix, so only the prefix
  // is compared.
  auto html = parse_store_reply(570, "<html><body>Bad Gateway</body></html>");
  ASSERT_TRUE(std::holds_alternative<StoreFailure>(html));
  EXPECT_TRUE(std::get<StoreFailure>(html).message.starts_with("Ungültiges JSON: "))
      << std::get<StoreFailure>(html).message;
}

TEST(StoreReply, Fields) {
  const std::string body = reply_for(10, R"({"success":true,"data":{
      "name":"Counter","type":"game","developers":["A"," B ","  ",3],"publishers":[],
      "release_date":{"coming_soon":false,"date":"1 Nov, 2000"},
      "short_description":"x &amp;lt; y &amp;quot; &quot;q&quot; it&#39;s &gt;",
      "header_image":"https://img.test/h.jpg","background_raw":"  ","background":"https://img.test/b.jpg"}})");
  // Developers are trimmed, blank and non-string entries are dropped, and the rest are joined with
  // ", " to give "A, B"; an empty publisher list gives nullopt, and a blank background_raw falls
  // back to background.
  const StoreDetails expected{"Counter",
                              "game",
                              "A, B",
                              std::nullopt,
                              "1 Nov, 2000",
                              "x < y &quot; \"q\" it's >",
                              "https://img.test/h.jpg",
                              "https://img.test/b.jpg"};
  EXPECT_EQ(parse_store_reply(10, body), StoreResult(expected));

  // A non-blank background_raw takes precedence over background.
  auto raw = parse_store_reply(10, reply_for(10, R"({"success":true,"data":{"background_raw":"r","background":"b"}})"));
  EXPECT_EQ(std::get<StoreDetails>(raw).background_url, "r");
}

TEST(StoreReply, EntitiesInOrder) {
  // The replacements run in a fixed order in which &amp; is undone after &quot; and before &lt;,
  // so "&amp;lt;" ends as "<" while "&amp;quot;" and "&amp;amp;" lose only one level.
  EXPECT_EQ(replace_html_entities("x &amp;lt; y"), "x < y");
  EXPECT_EQ(replace_html_entities("&amp;quot;"), "&quot;");
  EXPECT_EQ(replace_html_entities("a &amp;amp; b"), "a &amp; b");
}

TEST(StoreRequest, OverTheFakeStore) {
  FakeWebServer server;
  auto agent = make_curl_agent(test_agent_options(server));
  server.set_store(
      1, FakeReply{200, reply_for(1, R"({"success":true,"data":{"name":"One"}})"), "application/json", {}, {}});
  server.set_store(2, FakeReply{429, "slow down", "text/plain", {{"Retry-After", "60"}}, {}});
  server.set_store(3, FakeReply{503, "<html>Service Unavailable</html>", "text/html", {}, {}});
  server.set_store(4, FakeReply{200, "<html><body>Wartung</body></html>", "text/html", {}, {}});
  // The body is one byte over kMaxStoreReplyBytes, which is enough to make the read fail.
  server.set_store(5, FakeReply{200, std::string(kMaxStoreReplyBytes + 1, ' '), "application/json", {}, {}});
  server.set_store(6, FakeReply{301, "", "text/plain", {{"Location", "/api/appdetails?appids=1&l=german"}}, {}});

  EXPECT_EQ(fetch_store_details(*agent, server.base(), 1), StoreResult(named("One")));
  // A 429 is reported as throttling no matter what Retry-After says; any other non-200 status is
  // reported as "HTTP" followed by the code.
  EXPECT_EQ(fetch_store_details(*agent, server.base(), 2), StoreResult(StoreFailure{"Steam drosselt Anfragen (429)"}));
  EXPECT_EQ(fetch_store_details(*agent, server.base(), 3), StoreResult(StoreFailure{"HTTP 503"}));
  auto html = fetch_store_details(*agent, server.base(), 4);
  EXPECT_TRUE(std::get<StoreFailure>(html).message.starts_with("Ungültiges JSON: "));
  auto huge = fetch_store_details(*agent, server.base(), 5);
  EXPECT_TRUE(std::get<StoreFailure>(huge).message.starts_with("Antwort nicht lesbar: "));
  // A redirect to another app's answer is followed; the key for 6 is then missing.
  EXPECT_EQ(fetch_store_details(*agent, server.base(), 6), StoreResult(StoreFailure{"App ID fehlt in der Antwort"}));
  // Nothing listens on port 1, so the connection is refused and the result is a network failure.
  auto refused = fetch_store_details(*agent, "https://127.0.0.1:1", 1);
  EXPECT_TRUE(std::get<StoreFailure>(refused).message.starts_with("Netzwerkfehler: "));

  auto asked = server.requests_to("/api/appdetails");
  ASSERT_FALSE(asked.empty());
  // The first recorded request is the one for id 1, and it carries the language parameter.
  EXPECT_EQ(asked[0].target, "/api/appdetails?appids=1&l=german");
  for (const auto& r : asked) EXPECT_EQ(r.user_agent, "Orrelin-Desktop/0.25");
}

}  // namespace
