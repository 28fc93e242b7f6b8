/*
 * Checks how serve_page finds and inflates Brotli-compressed pages in a table of embedded files,
 * and also checks mime_for_path and percent_decode. The fixture compresses five texts and points
 * the table at those buffers. Lookups are percent-decoded, try the .html and index.html forms, and
 * fall back to /index.html for any other path. A table without /index.html, or a damaged stream,
 * yields nothing.
 */
#include "host/page_files.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<unsigned char> pack(const std::string& text) {
  // The 16 extra bytes give slack on top of the encoder's bound. After a successful call, size
  // holds the real output length, which the resize keeps.
  size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::vector<unsigned char> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

class PageTable : public ::testing::Test {
 protected:
  PageTable()
      : index_(pack("<!doctype html>index")),
        overlay_(pack("<html>overlay")),
        script_(pack("console.log(1)")),
        settings_(pack("<html>settings")),
        big_(pack(std::string(300000, 'x'))),
        table_{{"/index.html", index_.data(), index_.size()},
               {"/overlay.html", overlay_.data(), overlay_.size()},
               {"/assets/main-a1.js", script_.data(), script_.size()},
               {"/settings/index.html", settings_.data(), settings_.size()},
               {"/assets/big file.css", big_.data(), big_.size()}} {}
  std::vector<unsigned char> index_, overlay_, script_, settings_, big_;
  std::vector<EmbeddedFile> table_;
};

// The lookup is case-sensitive, so "/ASSETS/…" misses and falls back to the index page, as any
// unknown path does.
TEST_F(PageTable, LookupAndFallbacks) {
  struct Case {
    const char* request;
    const char* key;
    const char* mime;
    bool html;
  } cases[] = {
      {"/", "/index.html", "text/html", true},
      {"", "/index.html", "text/html", true},
      {"/index.html", "/index.html", "text/html", true},
      {"/overlay.html", "/overlay.html", "text/html", true},
      {"/overlay", "/overlay.html", "text/html", true},
      {"/overlay/", "/overlay.html", "text/html", true},
      {"/settings", "/settings/index.html", "text/html", true},
      {"/assets/main-a1.js", "/assets/main-a1.js", "text/javascript", false},
      {"/assets/big%20file.css", "/assets/big file.css", "text/css", false},
      {"/no/such/page", "/index.html", "text/html", true},
      {"/ASSETS/main-a1.js", "/index.html", "text/html", true},
  };
  for (const auto& c : cases) {
    auto page = serve_page(table_, c.request);
    ASSERT_TRUE(page) << c.request;
    EXPECT_EQ(page->key, c.key) << c.request;
    EXPECT_EQ(page->mime, c.mime) << c.request;
    EXPECT_EQ(page->html, c.html) << c.request;
  }
  EXPECT_EQ(serve_page(table_, "/overlay")->bytes, "<html>overlay");
  // 300000 bytes checks that a large output is inflated completely, not just its first block.
  EXPECT_EQ(serve_page(table_, "/assets/big%20file.css")->bytes, std::string(300000, 'x'));
}

TEST_F(PageTable, NothingWithoutIndexAndBrokenStreams) {
  std::vector<EmbeddedFile> no_index{table_[2]};
  // With no /index.html there is no fallback, so a miss returns nothing.
  EXPECT_FALSE(serve_page(no_index, "/missing"));
  const unsigned char junk[] = {1, 2, 3, 4, 5};
  EXPECT_FALSE(decompress_page({"/x.js", junk, sizeof junk}));
  // A stream cut short is refused, never served half.
  EXPECT_FALSE(decompress_page({"/x", big_.data(), big_.size() / 2}));
}

TEST(PageFiles, MimeTypesAndDecoding) {
  // Extensions are matched case-insensitively, and only in the last path segment, as "dir.v2/file"
  // shows.
  EXPECT_EQ(mime_for_path("a/b.JS"), "text/javascript");
  EXPECT_EQ(mime_for_path("x.mjs"), "text/javascript");
  EXPECT_EQ(mime_for_path("f.woff2"), "font/woff2");
  EXPECT_EQ(mime_for_path("i.svg"), "image/svg+xml");
  EXPECT_EQ(mime_for_path("dir.v2/file"), "application/octet-stream");
  // Valid escapes, including multi-byte UTF-8 ones, are decoded. A bad escape ("%zz") or a cut-off
  // one ("%4") stays as written.
  EXPECT_EQ(percent_decode("%2Fhome%2Fä%C3%BC%zz%4"), "/home/äü%zz%4");
}

}  // namespace
