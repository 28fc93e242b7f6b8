/*
 * Checks the session JSON writers: an empty session list becomes an empty array under the given
 * key, and the art member is null or an object with platform before id.
 */
#include "commands/session_json.h"

#include <gtest/gtest.h>

namespace {

TEST(SessionListWriter, EmptyListIsAnEmptyArray) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  serialize_session_list(o, "sessions", {});
  EXPECT_EQ(o.dump(), R"({"sessions":[]})");
}

TEST(ArtWriter, NullOrPlatformThenId) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  serialize_art_ref(o, std::nullopt);
  EXPECT_EQ(o.dump(), R"({"art":null})");
  serialize_art_ref(o, make_art_ref("epic", 7));
  EXPECT_EQ(o.dump(), R"({"art":{"platform":"epic","id":7}})");
  // Without an id there is no art reference at all.
  EXPECT_EQ(make_art_ref("steam", std::nullopt), std::nullopt);
}

}  // namespace
