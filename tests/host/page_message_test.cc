/*
 * Tests how messages from the web page are checked and turned into a command name plus a payload,
 * and how error and reply texts are made into valid UTF-8. repair_lone_surrogates rewrites the raw
 * JSON before parsing. read_page_message then either returns the name with a JSON payload or raw
 * bytes, or a German refusal text. It also records keys repeated inside argument objects.
 * page_error_text and reply_json_text cover the way back to the page.
 */
#include "host/page_message.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

TEST(PageMessage, RepairsOnlyLoneSurrogates) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {R"({"a":"\ud800"})", R"({"a":"\ufffd"})"},
      {R"({"\udc00":1})", R"({"\ufffd":1})"},
      {R"(["x\ud83d\ude00y"])", R"(["x\ud83d\ude00y"])"},  // a pair stays
      {R"(["\ude00\ud83d"])", R"(["\ufffd\ufffd"])"},      // reversed pair
      {R"(["\ud83d\ud83d\ude00"])", R"(["\ufffd\ud83d\ude00"])"},
      {R"(["\ud800"])", R"(["\ufffd"])"},
      {R"(["\ud800\n"])", R"(["\ufffd\n"])"},
      {R"(["\\ud800"])", R"(["\\ud800"])"},  // an escaped backslash, no escape
      {R"(["\\\ud800"])", R"(["\\\ufffd"])"},
      {R"(["\u00e4\u0000"])", R"(["\u00e4\u0000"])"},
      {R"(["\uD800x"])", R"(["\ufffdx"])"},
      {R"(["\ud8"])", R"(["\ud8"])"},  // broken escape: left to the parser
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(repair_lone_surrogates(c.in), c.out) << c.in;
}

TEST(PageMessage, ReadsNameAndArgumentsOrSaysWhyNot) {
  struct Case {
    const char* what;
    PageMessageParts parts;
    std::optional<std::string> name;  // nothing: refused with `text`
    std::string text;                 // the refusal, or the payload's JSON
  } cases[] = {
      {"plain", {R"("get_games")", R"({"b":1,"a":2})", {}, {}}, "get_games", R"({"a":2,"b":1})"},
      {"no args", {R"("get_games")", {}, {}, {}}, "get_games", "{}"},
      {"array args pass as sent", {R"("x")", "[1]", {}, {}}, "x", "[1]"},
      {"NUL stays in the name", {R"("get_games\u0000")", {}, {}, {}}, std::string("get_games\0", 10), "{}"},
      {"surrogate in the name", {R"("get_games\ud800")", {}, {}, {}}, "get_games\xEF\xBF\xBD", "{}"},
      {"surrogate in an unused key",
       {R"("x")", R"({"enabled":true,"\ud800":"\udfff"})", {}, {}},
       "x",
       "{\"enabled\":true,\"\xEF\xBF\xBD\":\"\xEF\xBF\xBD\"}"},
      {"name not a string", {{}, "{}", {}, {}}, std::nullopt, "Ungültige Nachricht"},
      {"name JSON not a string", {"5", "{}", {}, {}}, std::nullopt, "Ungültige Nachricht"},
      {"cyclic args",
       {R"("x")", {}, "JSON.stringify cannot serialize cyclic structures.", {}},
       std::nullopt,
       "Ungültige Argumente: nicht als JSON lesbar (JSON.stringify cannot serialize cyclic "
       "structures.)"},
      {"broken JSON", {R"("x")", R"({"a":)", {}, {}}, std::nullopt, ""},
      {"bytes and args",
       {R"("x")", "{}", {}, R"("AAE=")"},
       std::nullopt,
       "Ungültige Argumente: args und bytes zugleich gesendet"},
      {"bytes not text", {R"("x")", {}, {}, "[0,1]"}, std::nullopt, "Ungültige Argumente: bytes ist kein Base64-Text"},
      {"bytes not Base64",
       {R"("x")", {}, {}, R"("AA*=")"},
       std::nullopt,
       "Ungültige Argumente: bytes ist kein Base64-Text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = read_page_message(c.parts);
    if (!c.name) {
      ASSERT_FALSE(r.has_value());
      if (c.text.empty()) {
        EXPECT_TRUE(r.error().text.starts_with("Ungültige Argumente: ")) << r.error().text;
      } else {
        EXPECT_EQ(r.error().text, c.text);
      }
      continue;
    }
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_EQ(r->name, *c.name);
    ASSERT_TRUE(std::holds_alternative<json>(r->payload));
    EXPECT_EQ(std::get<json>(r->payload).dump(), c.text);
  }
}

// The parsed arguments keep the last value of a repeated key; the message says which keys were
// repeated, so that a command whose record takes each field once can refuse them.
TEST(PageMessage, NotesKeysThatAnArgumentsObjectHoldsTwice) {
  // repeated lists, for each top-level argument, the keys its object held more than once, each key
  // once.
  struct Case {
    const char* args;
    RepeatedKeysByMember repeated;
  } cases[] = {
      {R"({"config":{"shape":"dot","size":1}})", {}},
      {R"({"config":{"shape":"dot","size":1,"shape":"t","size":2,"shape":"x"}})", {{"config", {"shape", "size"}}}},
      {R"({"a":{"k":1,"k":2},"b":{"k":1},"c":{"j":1,"j":2}})", {{"a", {"k"}}, {"c", {"j"}}}},
      // only objects directly under an argument
      {R"({"a":{"deep":{"k":1,"k":2}},"b":[{"k":1,"k":2}]})", {}},
      // a repeated argument: its kept value counts
      {R"({"a":{"k":1,"k":2},"a":{"k":3}})", {}},
      {R"({"a":{"k":1},"a":{"k":2,"k":3}})", {{"a", {"k"}}}},
      {R"({"a":1,"a":2})", {}},
      {R"([{"k":1,"k":2}])", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    auto r = read_page_message({R"("set_crosshair_config")", c.args, {}, {}});
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_EQ(r->repeated_keys, c.repeated);
  }
  auto kept = read_page_message({R"("x")", R"({"config":{"shape":"dot","shape":"t"}})", {}, {}});
  ASSERT_TRUE(kept.has_value());
  // The payload itself keeps the last value of a repeated key.
  EXPECT_EQ(std::get<json>(kept->payload).dump(), R"({"config":{"shape":"t"}})");
}

TEST(PageMessage, BytesArriveAsBytes) {
  struct Case {
    const char* b64;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {R"("")", {}},
      {R"("AQID")", {1, 2, 3}},
      {R"("AP8=")", {0, 255}},
  };
  for (const auto& c : cases) {
    auto r = read_page_message({R"("x")", {}, {}, c.b64});
    ASSERT_TRUE(r.has_value()) << c.b64;
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(r->payload));
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(r->payload), c.bytes);
  }
}

TEST(PageMessage, ErrorTextsKeepEverythingPastNul) {
  EXPECT_EQ(page_error_text(std::string("Command get_games\0 not found", 28)), "Command get_games\\u0000 not found");
  // An invalid UTF-8 byte becomes U+FFFD (EF BF BD), while valid German letters pass unchanged.
  EXPECT_EQ(page_error_text("kaputt \xFF!"), "kaputt \xEF\xBF\xBD!");
  EXPECT_EQ(page_error_text("Datenbankfehler: äöü"), "Datenbankfehler: äöü");
}

TEST(PageMessage, ReplyTextKeepsTheProgramsKeyOrder) {
  // ordered_json keeps insertion order, unlike the sorted json used for the arguments.
  nlohmann::ordered_json record;
  record["titleId"] = 4;
  record["appId"] = 10;
  record["durationSeconds"] = 60;
  record["art"] = nullptr;
  EXPECT_EQ(reply_json_text(record), R"({"titleId":4,"appId":10,"durationSeconds":60,"art":null})");
  EXPECT_EQ(reply_json_text("a\xFF"), "\"a\xEF\xBF\xBD\"");
}

}  // namespace
