/*
 * Checks how parse_update_manifest turns a JSON manifest into version text, notes, publication
 * date and download entries, and how select_download picks one entry for a list of target keys.
 * The parser's result carries either the manifest or an error with a text and a kind.
 * select_download works on an already parsed manifest and returns a download with url and
 * signature, or an error naming the first target key. The date rule is also tested alone through
 * is_rfc3339_date_time, which the parser applies to pub_date.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keys in order of preference: the installer entry is tried before the plain one, and the error
// for a missing download names only the first key.
const std::vector<std::string> kKeys = {"linux-x86_64-installer", "linux-x86_64"};

// Both linux keys are present, so the installer entry wins even though the plain entry comes first
// in the JSON; the windows entry is never chosen for these keys.
TEST(UpdateManifest, ReadsVersionNotesDateAndDownloads) {
  auto m = parse_update_manifest(R"({
    "version": "0.2.0", "notes": "- Neu\n- Besser", "pub_date": "2025-03-01T12:00:00Z",
    "platforms": {
      "linux-x86_64": {"url": "https://u.example/plain", "signature": "c2ln"},
      "linux-x86_64-installer": {"url": "https://u.example/setup", "signature": "c2lnMg=="},
      "windows-x86_64": {"url": "https://u.example/win.exe", "signature": "d2lu"}
    }})");
  ASSERT_TRUE(m) << m.error().text;
  EXPECT_EQ(m->version_text, "0.2.0");
  EXPECT_EQ(m->notes, "- Neu\n- Besser");
  EXPECT_EQ(m->pub_date, "2025-03-01T12:00:00Z");
  auto d = select_download(*m, kKeys);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->url, "https://u.example/setup");
  EXPECT_EQ(d->signature, "c2lnMg==");
}

// The four cases trace the choice: only the plain key gives the plain URL; no platforms object
// falls back to the top-level url and signature; a top-level pair plus an installer entry gives
// the installer, so platform entries rank above the top-level pair; only another system's entry
// gives the error.
TEST(UpdateManifest, PicksTheTargetKeysInOrderThenTheTopLevelPair) {
  struct Case {
    const char* json;
    const char* url;  // nullptr: no download for this system
  };
  const Case cases[] = {
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://a/plain","signature":"s"}}})",
       "https://a/plain"},
      {R"({"version":"1.0.0","url":"https://a/top","signature":"s"})", "https://a/top"},
      {R"({"version":"1.0.0","url":"https://a/top","signature":"s",
          "platforms":{"linux-x86_64-installer":{"url":"https://a/setup","signature":"s"}}})",
       "https://a/setup"},
      {R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://a/w","signature":"s"}}})", nullptr},
  };
  for (const auto& c : cases) {
    auto m = parse_update_manifest(c.json);
    ASSERT_TRUE(m) << c.json << ": " << m.error().text;
    auto d = select_download(*m, kKeys);
    if (c.url) {
      ASSERT_TRUE(d) << c.json;
      EXPECT_EQ(d->url, c.url);
    } else {
      ASSERT_FALSE(d);
      EXPECT_EQ(d.error().text, "the update manifest has no download for the target `linux-x86_64-installer`");
    }
  }
}

// A JSON null for notes or pub_date reads as absent, while a value of the wrong type, such as
// notes 5 below, fails the parse.
TEST(UpdateManifest, NullOptionalMembersCountAsAbsent) {
  auto m =
      parse_update_manifest(R"({"version":"1.0.0","notes":null,"pub_date":null,"url":"https://a","signature":"s"})");
  ASSERT_TRUE(m) << m.error().text;
  EXPECT_EQ(m->notes, std::nullopt);
  EXPECT_EQ(m->pub_date, std::nullopt);
}

// Each error_part need only occur somewhere in the message. Empty input reports the JSON library's
// own parse error; a numeric version gives the same "missing or not a text" message as a missing
// one; a numeric pub_date is printed bare, a text one in quotes; neither platforms nor a top-level
// pair gives "no download". Every failure has the kind Corrupt.
TEST(UpdateManifest, RefusesBrokenManifests) {
  struct Case {
    const char* json;
    const char* error_part;
  };
  const Case cases[] = {
      {"", "invalid update manifest: [json.exception.parse_error"},
      {"[]", "invalid update manifest: not a JSON object"},
      {R"({"url":"https://a","signature":"s"})", "`version` is missing"},
      {R"({"version":2,"url":"https://a","signature":"s"})", "`version` is missing or not a text"},
      {R"({"version":"v1.0.0","url":"https://a","signature":"s"})", "`v1.0.0` is not a semantic version"},
      {R"({"version":"1.0.0","notes":5,"url":"https://a","signature":"s"})", "`notes` is not a text"},
      {R"({"version":"1.0.0","pub_date":"gestern","url":"https://a","signature":"s"})",
       "`pub_date` \"gestern\" is not an RFC 3339 date-time"},
      {R"({"version":"1.0.0","pub_date":1700000000,"url":"https://a","signature":"s"})",
       "`pub_date` 1700000000 is not an RFC 3339 date-time"},
      {R"({"version":"1.0.0"})", "no download"},
      {R"({"version":"1.0.0","platforms":[]})", "`platforms` is not an object"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":"https://a"}})", "the entry linux-x86_64 is not an object"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"s"}}})", "missing field `url`"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":7,"signature":"s"}}})", "`url` in the entry"},
      {R"({"version":"1.0.0","url":"https://a"})", "missing field `signature`"},
  };
  for (const auto& c : cases) {
    auto m = parse_update_manifest(c.json);
    ASSERT_FALSE(m) << c.json;
    EXPECT_NE(m.error().text.find(c.error_part), std::string::npos) << c.json << " → " << m.error().text;
    EXPECT_EQ(m.error().kind, AppError::Kind::Corrupt) << c.json;
  }
}

// A missing or null signature fails the whole manifest, even in an entry for a system no target
// key asks for, and the message starts with "missing field `signature`", which later maps to the
// signature text for the user.
TEST(UpdateManifest, AnEntryWithoutSignatureReadsAsASignatureProblem) {
  // Also an entry for another system: the manifest as a whole is broken.
  for (const char* json :
       {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://a"}}})",
        R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://a","signature":"s"},
                                                               "windows-x86_64":{"url":"https://w"}}})",
        R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://a","signature":null}}})"}) {
    auto m = parse_update_manifest(json);
    ASSERT_FALSE(m) << json;
    EXPECT_TRUE(m.error().text.starts_with("missing field `signature`")) << m.error().text;
  }
}

// Accepted: fractional seconds, lowercase t and z, numeric offsets, the leap day 2024-02-29 and
// second 60. Refused: a date without time or zone, a space separator, missing seconds, one-digit
// month or offset hour, month 13 or 0, February 29 in 2025 and in 1900, April 31, hour 24, minute
// 60, second 61, a dot without digits, offset hour 24 and trailing characters.
TEST(UpdateManifest, Rfc3339DateTimes) {
  const std::vector<std::string> valid = {
      "2025-03-01T12:00:00Z",        "2025-03-01T12:00:00.123Z", "2025-03-01t12:00:00z", "2025-03-01T12:00:00+02:00",
      "2025-03-01T12:00:00.5-11:30", "2024-02-29T00:00:00Z",     "2016-12-31T23:59:60Z", "0001-01-01T00:00:00+00:00"};
  for (const auto& d : valid) EXPECT_TRUE(is_rfc3339_date_time(d)) << d;
  const std::vector<std::string> invalid = {"",
                                            "2025-03-01",
                                            "2025-03-01 12:00:00Z",
                                            "2025-03-01T12:00:00",
                                            "2025-03-01T12:00Z",
                                            "2025-3-01T12:00:00Z",
                                            "2025-13-01T12:00:00Z",
                                            "2025-00-01T12:00:00Z",
                                            "2025-02-29T12:00:00Z",
                                            "2025-04-31T12:00:00Z",
                                            "2025-03-01T24:00:00Z",
                                            "2025-03-01T12:60:00Z",
                                            "2025-03-01T12:00:61Z",
                                            "2025-03-01T12:00:00.Z",
                                            "2025-03-01T12:00:00+2:00",
                                            "2025-03-01T12:00:00+24:00",
                                            "2025-03-01T12:00:00Z ",
                                            "2025-03-01T12:00:00+02:00x",
                                            "1900-02-29T00:00:00Z"};
  for (const auto& d : invalid) EXPECT_FALSE(is_rfc3339_date_time(d)) << d;
}

}  // namespace
