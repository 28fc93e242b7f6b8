#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "psn/secret_store.h"
#include "support/psn_fakes.h"

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The chunking rules against any set of entries.
void check_chunked_store(const std::shared_ptr<CredentialEntries>& entries) {
  CredentialStore store(entries, "OrrelinTest", "psn-refresh-token");
  ASSERT_TRUE(store.remove());
  auto nothing = store.load();
  ASSERT_TRUE(nothing) << nothing.error().text;
  EXPECT_EQ(*nothing, std::nullopt);

  const std::string long_text = repeat("abcdefghij", 250);  // 2,500 characters
  ASSERT_TRUE(store.store(long_text));
  EXPECT_EQ(entries->read("OrrelinTest", "psn-refresh-token-count").value(), "3");
  EXPECT_EQ(entries->read("OrrelinTest", "psn-refresh-token-0").value()->size(), 1000u);
  EXPECT_EQ(entries->read("OrrelinTest", "psn-refresh-token-2").value()->size(), 500u);
  EXPECT_EQ(store.load().value(), long_text);

  // Shorter after longer: no piece of the longer text remains.
  const std::string umlauts = repeat("ä", 1000);  // two bytes each, one piece
  ASSERT_TRUE(store.store(umlauts));
  EXPECT_EQ(entries->read("OrrelinTest", "psn-refresh-token-count").value(), "1");
  EXPECT_EQ(entries->read("OrrelinTest", "psn-refresh-token-1").value(), std::nullopt);
  EXPECT_EQ(entries->read("OrrelinTest", "psn-refresh-token-2").value(), std::nullopt);
  EXPECT_EQ(store.load().value(), umlauts);

  ASSERT_TRUE(store.store(""));
  EXPECT_EQ(entries->read("OrrelinTest", "psn-refresh-token-count").value(), "0");
  EXPECT_EQ(store.load().value(), "");

  // A damaged count: load refuses, delete still clears pieces 0 and 1 and the count.
  ASSERT_TRUE(store.store(repeat("x", 1500)));
  ASSERT_TRUE(entries->write("OrrelinTest", "psn-refresh-token-count", "abc"));
  EXPECT_EQ(store.load().error().text, kDamagedCredentialText);
  ASSERT_TRUE(store.remove());
  for (const char* e : {"psn-refresh-token-0", "psn-refresh-token-1", "psn-refresh-token-count"})
    EXPECT_EQ(entries->read("OrrelinTest", e).value(), std::nullopt) << e;

  // A missing piece means nothing is stored.
  ASSERT_TRUE(store.store(repeat("y", 1500)));
  ASSERT_TRUE(entries->erase("OrrelinTest", "psn-refresh-token-1"));
  EXPECT_EQ(store.load().value(), std::nullopt);
  ASSERT_TRUE(store.remove());
}

TEST(CredentialStore, ChunksInMemory) { check_chunked_store(std::make_shared<MemoryEntries>()); }

TEST(CredentialStore, CountTexts) {
  auto entries = std::make_shared<MemoryEntries>();
  CredentialStore store(entries, "S", "u");
  entries->put("S", "u-0", "a");
  entries->put("S", "u-1", "b");
  const struct {
    const char* count;
    std::optional<std::string> loaded;  // none: damaged
  } cases[] = {{"+2", "ab"},
               {"2", "ab"},
               {"abc", std::nullopt},
               {" 2", std::nullopt},
               {"", std::nullopt},
               {"+", std::nullopt},
               {"99999999999999999999999", std::nullopt}};
  for (const auto& c : cases) {
    entries->put("S", "u-count", c.count);
    auto got = store.load();
    if (c.loaded) {
      ASSERT_TRUE(got) << c.count;
      EXPECT_EQ(*got, c.loaded) << c.count;
    } else {
      ASSERT_FALSE(got) << c.count;
      EXPECT_EQ(got.error().text, kDamagedCredentialText);
    }
  }
}

TEST(CredentialStore, DeleteIsBoundedByTheCountAndTheFirstGap) {
  const struct {
    const char* count;
    std::vector<std::string> erased;
  } cases[] = {
      {"2", {"u-0", "u-1", "u-2", "u-count"}},
      {"0", {"u-0", "u-1", "u-count"}},
      // A damaged count of 2^64 - 1 stops at the first missing piece.
      {"18446744073709551615", {"u-0", "u-1", "u-2", "u-count"}},
      {"garbage", {"u-0", "u-1", "u-count"}},
  };
  // A gap at piece 1 does not stop the pieces behind it from going.
  {
    auto entries = std::make_shared<MemoryEntries>();
    entries->put("S", "u-0", "a");
    entries->put("S", "u-2", "c");
    entries->put("S", "u-count", "3");
    ASSERT_TRUE(CredentialStore(entries, "S", "u").remove());
    EXPECT_TRUE(entries->entries().empty());
  }
  for (const auto& c : cases) {
    auto entries = std::make_shared<MemoryEntries>();
    entries->put("S", "u-0", "a");
    entries->put("S", "u-1", "b");
    entries->put("S", "u-count", c.count);
    CredentialStore store(entries, "S", "u");
    ASSERT_TRUE(store.remove()) << c.count;
    EXPECT_EQ(entries->erased(), c.erased) << c.count;
    EXPECT_TRUE(entries->entries().empty());
  }
  // No entries at all: nothing stored, delete succeeds.
  auto empty = std::make_shared<MemoryEntries>();
  CredentialStore store(empty, "S", "u");
  EXPECT_EQ(store.load().value(), std::nullopt);
  EXPECT_TRUE(store.remove());
}

TEST(CredentialStore, FailuresCarryTheKeyringsText) {
  auto entries = std::make_shared<MemoryEntries>();
  entries->fail_with = "Keyring gesperrt";
  CredentialStore store(entries, "S", "u");
  EXPECT_EQ(store.store("t").error().text, "Keyring gesperrt");
  EXPECT_EQ(store.load().error().text, "Keyring gesperrt");
  EXPECT_EQ(store.remove().error().text, "Keyring gesperrt");
}

// A store broken off at each of its changes in turn: a failed store leaves the text stored before,
// a successful one the new text; never a mixture or nothing. The next store and the delete then
// clean up whatever the broken one left.
TEST(CredentialStore, AStoreBrokenOffKeepsTheEarlierText) {
  const std::string longer = repeat("o", 2500), shorter = repeat("n", 1500);
  for (const auto& [before, after] : {std::pair{longer, shorter}, std::pair{shorter, longer}}) {
    for (std::size_t at = 0;; ++at) {
      auto entries = std::make_shared<MemoryEntries>();
      CredentialStore store(entries, "S", "u");
      ASSERT_TRUE(store.store(before));
      entries->fail_change = entries->changes() + at;
      const bool stored = store.store(after).has_value();
      const auto loaded = store.load();
      ASSERT_TRUE(loaded) << at;
      EXPECT_EQ(*loaded, stored ? after : before) << "change " << at << (stored ? " (stored)" : " (failed)");
      const bool reached = entries->changes() > *entries->fail_change;
      entries->fail_change.reset();

      ASSERT_TRUE(store.store("third")) << at;
      EXPECT_EQ(store.load().value(), "third") << at;
      EXPECT_EQ(entries->entries(), (std::map<std::string, std::string>{{"S/u-0", "third"}, {"S/u-count", "1"}})) << at;
      ASSERT_TRUE(store.remove()) << at;
      EXPECT_TRUE(entries->entries().empty()) << at;
      if (!reached) break;  // the store got through without meeting the failure
    }
  }
}

TEST(CredentialStore, ChunksInTheSecretService) {
  PrivateKeyring keyring;
  if (!keyring.error().empty()) GTEST_SKIP() << keyring.error();
  check_chunked_store(secret_service_entries());
}

TEST(CredentialStore, WithoutASecretServiceEveryOperationFails) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orrelin-test-bus", 1);
        unsetenv("DISPLAY");
        CredentialStore store(secret_service_entries(), "S", "u");
        auto stored = store.store("secret");
        auto loaded = store.load();
        std::exit(!stored && !stored.error().text.empty() && !loaded ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
