/*
 * Tests asset_response, which turns a URL path into a file answer limited by an AssetScope, byte
 * ranges and a chunk cap. The fixture writes a 100-byte clip, an empty JPEG and a secret file
 * beside the allowed directory, and only "clips" is allowed. Each request goes through url_path
 * and then the tests check the status, Content-Range, body, MIME type and the CORS and
 * Accept-Ranges headers.
 */
#include "host/asset_response.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

// "/" + the percent-encoded absolute path, as the page's convertFileSrc builds it.
std::string url_path(const std::filesystem::path& file) {
  std::string out = "/";
  // Every byte except letters, digits, '.', '-' and '_' is percent-encoded, '/' included, so "clip
  // 1.mp4" becomes "clip%201.mp4" and each slash becomes %2F.
  for (unsigned char c : file.string()) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      // "%%%02X" writes '%' and two uppercase hex digits, and with the terminating NUL that fills
      // hex[4] exactly.
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

class AssetResponse : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string data;
    // Byte i is 'a' + i % 26, so any offset maps to a known letter: 2-5 gives "cdef", and 97 gives
    // 't' because 97 % 26 = 19.
    for (int i = 0; i < 100; ++i) data += static_cast<char>('a' + i % 26);
    write_file(dir_ / "clips/clip 1.mp4", data);
    write_file(dir_ / "clips/empty.jpg", "");
    write_file(dir_ / "secret.txt", "geheim");
    // Only "clips" is allowed, so secret.txt is outside the scope even though it shares the temp
    // directory.
    scope_.allow_directory(dir_ / "clips");
  }
  SchemeResponse get(const std::string& name, std::optional<std::string> range = std::nullopt,
                     std::size_t chunk = kAssetChunk) {
    // chunk defaults to kAssetChunk, and a test can pass 10 to force the cap on a 100-byte file.
    return asset_response(scope_, url_path(dir_ / name), range, chunk);
  }
  TempDir dir_;
  AssetScope scope_;
};

// With chunk 10, even a whole-file request is answered 206 with bytes 0-9, an open range 20- is
// cut to 20-29 ("uvwxyzabcd", wrapping after 'z'), and 20-22 fits in the chunk and is kept.
TEST_F(AssetResponse, AnswersByRangeAndChunk) {
  struct Case {
    const char* what;
    std::optional<std::string> range;
    std::size_t chunk;
    int status;
    std::optional<std::string> content_range;
    std::string body;
  } cases[] = {
      {"whole file", std::nullopt, kAssetChunk, 200, std::nullopt, ""},
      {"unsupported header is the whole file", "items=0-3", kAssetChunk, 200, std::nullopt, ""},
      {"several ranges are the whole file", "bytes=0-1,5-6", kAssetChunk, 200, std::nullopt, ""},
      {"closed range", "bytes=2-5", kAssetChunk, 206, "bytes 2-5/100", "cdef"},
      {"open range", "bytes=98-", kAssetChunk, 206, "bytes 98-99/100", "uv"},
      {"suffix range", "bytes=-3", kAssetChunk, 206, "bytes 97-99/100", "tuv"},
      {"end past the size is cut", "bytes=97-1000", kAssetChunk, 206, "bytes 97-99/100", "tuv"},
      {"start past the end", "bytes=100-", kAssetChunk, 416, "bytes */100", ""},
      {"big file whole: first chunk", std::nullopt, 10, 206, "bytes 0-9/100", "abcdefghij"},
      {"open range of a big file: one chunk", "bytes=20-", 10, 206, "bytes 20-29/100", "uvwxyzabcd"},
      {"range inside the chunk stays", "bytes=20-22", 10, 206, "bytes 20-22/100", "uvw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = get("clips/clip 1.mp4", c.range, c.chunk);
    EXPECT_EQ(r.status, c.status);
    auto it = r.headers.find("Content-Range");
    EXPECT_EQ(it == r.headers.end() ? std::nullopt : std::optional(it->second), c.content_range);
    // Whole-file answers are checked only by length, and the body column is compared only for 206
    // and 416 answers.
    if (c.status == 200) {
      EXPECT_EQ(r.body.size(), 100u);
    } else {
      EXPECT_EQ(r.body, c.body);
    }
    // A 416 answer carries no file content, so its MIME type is not checked.
    if (c.status != 416) {
      EXPECT_EQ(r.mime, "video/mp4");
    }
    EXPECT_EQ(r.headers["Access-Control-Allow-Origin"], "orrelin://localhost");
    EXPECT_EQ(r.headers["Accept-Ranges"], "bytes");
  }
}

// A missing file inside the allowed directory gets the same 403 as a path outside it, and
// "clips/../secret.txt" passes through clips but still lands outside.
TEST_F(AssetResponse, RefusesWhatLiesOutsideTheScope) {
  struct Case {
    std::string url;
    int status;
  } cases[] = {
      {url_path(dir_ / "secret.txt"), 403},
      {url_path(dir_ / "clips/../secret.txt"), 403},
      {url_path(dir_ / "clips/missing.mp4"), 403},
      {"/", 403},
      {"", 403},
      {"/clips%2Fclip", 403},  // not absolute once decoded
  };
  for (const auto& c : cases) {
    auto r = asset_response(scope_, c.url, std::nullopt);
    EXPECT_EQ(r.status, c.status) << c.url;
    EXPECT_EQ(r.mime, "text/plain");
    // Whatever the refusal says, none of the secret file's content may appear in it.
    EXPECT_EQ(r.body.find("geheim"), std::string::npos);
  }
}

// An empty file has no byte 0, so the whole file is a 200 with an empty body, while even
// "bytes=0-" is unsatisfiable and reports size 0.
TEST_F(AssetResponse, AnEmptyFileIsAnEmptyAnswerAndHasNoRange) {
  auto whole = get("clips/empty.jpg");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, "");
  EXPECT_EQ(whole.mime, "image/jpeg");
  auto ranged = get("clips/empty.jpg", "bytes=0-");
  EXPECT_EQ(ranged.status, 416);
  EXPECT_EQ(ranged.headers["Content-Range"], "bytes */0");
}

}  // namespace
