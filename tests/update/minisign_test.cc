// Signatures made by Debian's minisign tool, checked with our verifier.
#include "update/minisign.h"

#include <gtest/gtest.h>

#include "support/update_fixtures.h"
#include "update/updater_config.h"

namespace {

// Copies the characters of s into bytes, the form verify_minisign takes the signed data in.
std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// Each test gets a fresh folder, a key pair named release and a file of 100,000 'q' followed by
// "installer", written in SetUp before any signing.
class Minisign : public ::testing::Test {
 protected:
  TempDir dir;
  MinisignKeys keys = make_minisign_keys(dir, "release");
  std::filesystem::path file = dir / "Quellarc_0.2.0_x64-setup";
  std::string content = std::string(100'000, 'q') + "installer";

  void SetUp() override { write_file(file, content); }
  // Turns a key pair's Base64 public key into the verifier's key type; a key that does not parse
  // is recorded as a test failure.
  MinisignPublicKey key(const MinisignKeys& k) {
    auto parsed = parse_minisign_public_key(k.public_base64);
    EXPECT_TRUE(parsed) << parsed.error().text;
    return *parsed;
  }
  // The last signature file's text, changed by `edit`, as Base64.
  std::string edited(const std::function<void(std::string&)>& edit) {
    std::string text = read_file(file.string() + ".minisig");
    edit(text);
    return base64_of(text);
  }
};

// Both the prehashed and the legacy kind must verify twice: once from the bytes in memory and once
// by reading the file from disk.
TEST_F(Minisign, AcceptsPrehashedAndLegacySignaturesOfTheTool) {
  for (bool legacy : {false, true}) {
    const std::string sig = minisign_sign(keys, file, legacy, "timestamp:1 file:Quellarc_0.2.0_x64-setup");
    const std::string text = read_file(file.string() + ".minisig");
    // The tool's own format marker: "ED" prehashed by default, "Ed" with -l.
    auto verified = verify_minisign(bytes_of(content), sig, key(keys));
    EXPECT_TRUE(verified) << (legacy ? "Ed: " : "ED: ") << verified.error().text << "\n" << text;
    auto from_file = verify_minisign_file(file, sig, key(keys));
    EXPECT_TRUE(from_file) << (legacy ? "Ed: " : "ED: ") << from_file.error().text;
  }
}

// Each case goes through verify_minisign on the bytes and verify_minisign_file on the same data
// written to "checked"; every message must contain "signature", which friendly_update_error maps
// to the signature text.
TEST_F(Minisign, RejectsWhatDoesNotMatch) {
  const std::string sig = minisign_sign(keys, file);
  MinisignKeys other = make_minisign_keys(dir, "other");
  std::string truncated = content.substr(0, content.size() - 1);
  std::string flipped = content;
  flipped[5000] ^= 1;

  struct Case {
    const char* what;
    std::string data;
    std::string signature;
    MinisignPublicKey key;
    const char* error_part;
  };
  // Offset 18 is the length of "\ntrusted comment: ", so the first edit replaces the comment's
  // first character and only the global signature breaks. Offset 1 skips the newline and 17
  // characters are exactly "trusted comment: ", so the second edit removes that prefix and the
  // file reads as malformed.
  const Case cases[] = {
      {"truncated file", truncated, sig, key(keys), "does not match the file"},
      {"flipped byte", flipped, sig, key(keys), "does not match the file"},
      {"empty file", "", sig, key(keys), "does not match the file"},
      {"another key", content, sig, key(other), "was made with key"},
      {"changed trusted comment", content,
       edited([](std::string& t) { t.replace(t.find("\ntrusted comment: ") + 18, 1, "X"); }), key(keys),
       "global signature"},
      {"no trusted comment", content,
       edited([](std::string& t) { t.replace(t.find("\ntrusted comment: ") + 1, 17, "comment: "); }), key(keys),
       "malformed"},
      {"not Base64", content, "!!!", key(keys), "not Base64"},
      {"empty signature", content, "", key(keys), "malformed"},
  };
  const auto checked = dir / "checked";
  for (const auto& c : cases) {
    write_file(checked, c.data);
    for (const auto& verified :
         {verify_minisign(bytes_of(c.data), c.signature, c.key), verify_minisign_file(checked, c.signature, c.key)}) {
      ASSERT_FALSE(verified) << c.what;
      EXPECT_NE(verified.error().text.find(c.error_part), std::string::npos) << c.what << ": " << verified.error().text;
      EXPECT_NE(verified.error().text.find("signature"), std::string::npos) << c.what;
    }
  }
  // A legacy signature is checked over the whole file as well.
  const std::string legacy = minisign_sign(keys, file, true);
  // One appended byte must break a legacy signature too, and a path that does not exist must fail
  // rather than verify.
  write_file(checked, content + "!");
  EXPECT_FALSE(verify_minisign_file(checked, legacy, key(keys)));
  EXPECT_FALSE(verify_minisign_file(dir / "missing", sig, key(keys)));
}

// Only the key id is copied, so the id check passes and the mismatching key bytes make the check
// fail with the file text, not the key-id text.
TEST_F(Minisign, SignatureWithTheSameKeyIdButAnotherKeyFails) {
  // A forged key file that claims the release key's id.
  MinisignKeys other = make_minisign_keys(dir, "other");
  MinisignPublicKey forged = key(other);
  const MinisignPublicKey real = key(keys);
  std::copy(std::begin(real.key_id), std::end(real.key_id), forged.key_id);
  auto verified = verify_minisign(bytes_of(content), minisign_sign(keys, file), forged);
  ASSERT_FALSE(verified);
  EXPECT_NE(verified.error().text.find("does not match the file"), std::string::npos) << verified.error().text;
}

// Both the two-line key file and its key line alone parse; an empty text, non-Base64 input, a
// comment line alone and a comment with a key line that is no valid key are refused, each with a
// message mentioning "signature".
TEST(MinisignKey, ReadsTheKeyFileFormOnly) {
  TempDir dir;
  MinisignKeys keys = make_minisign_keys(dir, "k");
  EXPECT_TRUE(parse_minisign_public_key(keys.public_base64));
  // The bare key line (without its comment line) is a key file too.
  const std::string text = read_file(keys.public_file);
  // The text after the first newline is the key line without its comment.
  EXPECT_TRUE(parse_minisign_public_key(base64_of(text.substr(text.find('\n') + 1))));
  for (const std::string& bad : {std::string(""), std::string("%%%"), base64_of("untrusted comment: x\n"),
                                 base64_of("untrusted comment: x\nRWQ=\n")}) {
    auto parsed = parse_minisign_public_key(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_NE(parsed.error().text.find("signature"), std::string::npos);
  }
}

// Builds without a built-in key skip; otherwise the key must be 152 characters of Base64 that
// parse as a key.
TEST(MinisignKey, ABuiltInReleaseKeyIsAMinisignKey) {
  const std::string key = built_in_update_public_key();
  if (key.empty()) GTEST_SKIP() << "this build has no release key";
  EXPECT_EQ(key.size(), 152u);
  EXPECT_TRUE(parse_minisign_public_key(key));
}

}  // namespace
