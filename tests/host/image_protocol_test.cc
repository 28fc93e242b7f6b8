/*
 * Checks serve_cached_image, which answers image-scheme requests from a folder of cached store
 * images. The fixture writes four images into a temporary folder, and get() wraps a path into a
 * SchemeRequest aimed at that folder. A hit returns 200 with the stored bytes, the image's MIME
 * type and headers that allow any origin and a ten-minute cache. A miss returns 404 with an empty
 * body and no-store, an unreadable file gives 500, and having no folder at all gives 503.
 */
#include "host/image_protocol.h"

#include <gtest/gtest.h>

#include "metadata/image_cache.h"
#include "support/fake_web_server.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class ImageScheme : public ::testing::Test {
 protected:
  // Steam images go straight into the images folder, and other stores go into a subfolder named
  // after the store. That is why "/570/cover" and "/steam/570/cover" later reach the same file.
  ImageScheme() {
    images = tmp / "images";
    EXPECT_TRUE(save_cached_image(images, 570, "cover", fake_png()));
    EXPECT_TRUE(save_cached_image(images, 570, "hero", fake_jpeg()));
    EXPECT_TRUE(save_cached_image(images / "epic", 123, "hero", fake_webp()));
    EXPECT_TRUE(save_cached_image(images / "psn", 7, "cover", fake_jpeg(100)));
  }
  SchemeResponse get(const std::string& path) {
    // The full URI and the bare path are both passed. The path, query included, is what the lookup
    // reads.
    return serve_cached_image(SchemeRequest{"qlimg://localhost" + path, path, {}}, images);
  }

  TempDir tmp;
  fs::path images;
};

// The cases show what the parser tolerates: a missing store (taken as steam), a doubled leading
// slash, a query string, a leading '+' on the id and segments after the kind.
TEST_F(ImageScheme, ServedImages) {
  struct Case {
    const char* path;
    std::string body;
    const char* type;
  } cases[] = {
      {"/steam/570/cover", fake_png(), "image/png"},       {"/570/cover", fake_png(), "image/png"},
      {"//steam/570/hero", fake_jpeg(), "image/jpeg"},     {"/epic/123/hero", fake_webp(), "image/webp"},
      {"/psn/7/cover?r=3", fake_jpeg(100), "image/jpeg"},  {"/steam/+570/cover", fake_png(), "image/png"},
      {"/steam/570/cover/extra", fake_png(), "image/png"}, {"/steam/570/cover?r=2", fake_png(), "image/png"},
  };
  for (const auto& c : cases) {
    SchemeResponse r = get(c.path);
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.mime, c.type) << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
    EXPECT_EQ(r.headers, (std::map<std::string, std::string>{{"Access-Control-Allow-Origin", "*"},
                                                             {"Cache-Control", "max-age=600"}}))
        << c.path;
  }
}

// Kinds are matched case-sensitively, and ids must be unsigned decimal numbers that fit in 32
// bits. "+" alone and percent-encoded digits are refused. A well-formed address whose file is
// absent, such as 571 or logo, also gives 404.
TEST_F(ImageScheme, MissesAndBadAddresses) {
  const char* paths[] = {"/steam/570/Cover",
                         "/steam/570/banner",
                         "/steam/abc/cover",
                         "/steam/-5/cover",
                         "/steam/570",
                         "/steam/4294967296/cover",
                         "/steam/571/cover",
                         "/epic/570/cover",
                         "/",
                         "",
                         "/steam//cover",
                         "/steam/570/logo",
                         "/psn/+/cover",
                         "/steam/%35%37%30/cover"};
  for (const char* path : paths) {
    SchemeResponse r = get(path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_TRUE(r.body.empty()) << path;
    // Only Cache-Control comes back here, so a miss never grants cross-origin access and is never
    // cached.
    EXPECT_EQ(r.headers, (std::map<std::string, std::string>{{"Cache-Control", "no-store"}})) << path;
  }
}

TEST_F(ImageScheme, UnreadableFileAndNoStateYet) {
  // A folder where the file should be: it exists but cannot be read as a file.
  fs::create_directories(images / "9" / "logo.jpg");
  SchemeResponse unreadable = get("/steam/9/logo");
  // A read failure is distinct from a miss: 500 with no headers at all, not even no-store.
  EXPECT_EQ(unreadable.status, 500);
  EXPECT_TRUE(unreadable.headers.empty());

  SchemeResponse early =
      serve_cached_image(SchemeRequest{"qlimg://localhost/steam/570/cover", "/steam/570/cover", {}}, std::nullopt);
  EXPECT_EQ(early.status, 503);
  EXPECT_TRUE(early.body.empty());
  EXPECT_TRUE(early.headers.empty());
}

}  // namespace
