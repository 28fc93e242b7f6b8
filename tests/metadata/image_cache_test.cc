/*
 * Tests the per-title image cache and image downloads. It covers detecting an image's type from
 * its bytes, saving and finding one file per kind under a folder named by the numeric id, building
 * CDN addresses, and downloading through an HttpAgent from a local FakeWebServer. Download tests
 * cover the size limit, content checks, HTTP errors, redirects, allowed schemes, TLS verification,
 * time-outs and cancellation through a ClosingFlag. Error texts are compared exactly, so changing
 * a message means changing these expectations too.
 */
#include "metadata/image_cache.h"

#include <gtest/gtest.h>

#include "support/fake_web_server.h"
#include "support/metadata_fakes.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(ImageSniff, TypesAndSizes) {
  // Each row gives content bytes and the expected type, with nullopt meaning not an image.
  // fake_jpeg(64) is accepted but fake_jpeg(63) is not. A RIFF header followed by WAVE is not
  // taken as webp.
  struct Case {
    std::string bytes;
    std::optional<std::string_view> type;
  } cases[] = {
      {fake_jpeg(64), "jpg"},
      {fake_jpeg(63), std::nullopt},  // a JPEG start, one byte short
      {fake_png(64), "png"},
      {fake_webp(64), "webp"},
      {std::string("RIFF\x10\x00\x00\x00WAVE", 12) + std::string(60, 'x'), std::nullopt},
      {"<html><body>" + std::string(100, ' ') + "</body></html>", std::nullopt},
      {std::string(64, '\0'), std::nullopt},
  };
  // The first 12 bytes are printed so a failing row can be told apart.
  for (const auto& c : cases) EXPECT_EQ(sniff_image_type(c.bytes), c.type) << c.bytes.substr(0, 12);
}

TEST(ImageCache, SavedKindKeepsOneFileAndFindPrefersJpg) {
  TempDir tmp;
  const fs::path dir = tmp / "570";
  // save_cached_image returns the name it wrote, whose extension follows the detected type of the
  // bytes.
  ASSERT_EQ(save_cached_image(tmp.path(), 570, "cover", fake_jpeg()), "cover.jpg");
  EXPECT_EQ(find_cached_image(tmp.path(), 570, "cover"), dir / "cover.jpg");

  // Saving the same kind as PNG removes the older cover.jpg and leaves no .tmp file behind, so
  // each kind holds one file.
  ASSERT_EQ(save_cached_image(tmp.path(), 570, "cover", fake_png()), "cover.png");
  EXPECT_FALSE(fs::exists(dir / "cover.jpg"));
  EXPECT_FALSE(fs::exists(dir / "cover.png.tmp"));
  EXPECT_EQ(read_file(dir / "cover.png"), fake_png());
  EXPECT_EQ(find_cached_image(tmp.path(), 570, "cover"), dir / "cover.png");

  // Both made outside the program: jpg wins.
  write_file(dir / "hero.webp", fake_webp());
  // Written directly rather than through save, so two files of one kind coexist; find must prefer
  // jpg over webp.
  write_file(dir / "hero.jpg", fake_jpeg());
  EXPECT_EQ(find_cached_image(tmp.path(), 570, "hero"), dir / "hero.jpg");
  // An unknown kind, or an id without a folder, gives nullopt.
  EXPECT_EQ(find_cached_image(tmp.path(), 570, "logo"), std::nullopt);
  EXPECT_EQ(find_cached_image(tmp.path(), 571, "cover"), std::nullopt);
}

TEST(ImageCache, RefusedSavesLeaveTheOldFile) {
  TempDir tmp;
  ASSERT_TRUE(save_cached_image(tmp.path(), 1, "logo", fake_png()));
  // Bytes that fail the type check are refused before anything is written; the existing logo.png
  // is checked unchanged at the end.
  auto not_image = save_cached_image(tmp.path(), 1, "logo", fake_jpeg(63));
  ASSERT_FALSE(not_image);
  EXPECT_EQ(not_image.error().text, "Kein gültiges Bild");

  // The title folder cannot be made: a file stands in its place.
  write_file(tmp / "2", "x");
  auto blocked = save_cached_image(tmp.path(), 2, "cover", fake_jpeg());
  ASSERT_FALSE(blocked);
  EXPECT_FALSE(blocked.error().text.empty());
  EXPECT_EQ(read_file(tmp / "1" / "logo.png"), fake_png());
}

TEST(ImageCache, CdnAddresses) {
  // Each kind maps to a fixed file name under store_item_assets/steam/apps/<id>/. An unknown kind
  // such as banner gives nullopt.
  EXPECT_EQ(steam_cdn_image_url("https://cdn.test", 570, "cover"),
            "https://cdn.test/store_item_assets/steam/apps/570/library_600x900.jpg");
  EXPECT_EQ(steam_cdn_image_url("https://cdn.test", 570, "header"),
            "https://cdn.test/store_item_assets/steam/apps/570/header.jpg");
  EXPECT_EQ(steam_cdn_image_url("https://cdn.test", 570, "hero"),
            "https://cdn.test/store_item_assets/steam/apps/570/library_hero.jpg");
  EXPECT_EQ(steam_cdn_image_url("https://cdn.test", 570, "logo"),
            "https://cdn.test/store_item_assets/steam/apps/570/logo.png");
  EXPECT_EQ(steam_cdn_image_url("https://cdn.test", 570, "banner"), std::nullopt);
}

// server is declared before agent, so it is already built when agent's initializer reads it. fetch
// prefixes the server's base address to a path.
class ImageDownload : public ::testing::Test {
 protected:
  FakeWebServer server;
  std::unique_ptr<HttpAgent> agent = make_curl_agent(test_agent_options(server));
  AppResult<std::string> fetch(const std::string& target) { return download_image(*agent, server.base() + target); }
};

TEST_F(ImageDownload, AnswersAndTheirErrors) {
  // A body of exactly kMaxImageBytes is accepted and one byte more is refused, so the limit is
  // inclusive.
  const std::string at_limit = fake_jpeg(kMaxImageBytes);
  server.set("/limit.jpg", image_reply(at_limit));
  server.set("/over.jpg", image_reply(fake_jpeg(kMaxImageBytes + 1)));
  server.set("/small.jpg", image_reply(fake_jpeg(63)));
  // A 200 answer with an HTML body is refused on its content, so a success status alone does not
  // make it an image.
  server.set("/page.jpg", FakeReply{200,
                                    "<!DOCTYPE html><html><head><title>Fehler</title></head><body>" +
                                        std::string(200, ' ') + "</body></html>",
                                    "text/html",
                                    {},
                                    {}});
  server.set("/gone.jpg", FakeReply{500, "<html>Server Error</html>", "text/html", {}, {}});
  // The redirect must be followed to /real.png, checked at the end of the test.
  server.set("/moved.png", FakeReply{302, "", "text/plain", {{"Location", "/real.png"}}, {}});
  server.set("/real.png", image_reply(fake_png()));

  auto limit = fetch("/limit.jpg");
  ASSERT_TRUE(limit) << limit.error().text;
  EXPECT_EQ(limit->size(), kMaxImageBytes);
  EXPECT_EQ(*limit, at_limit);

  const std::pair<const char*, const char*> refused[] = {
      {"/over.jpg", "Bild ist zu groß"},
      {"/small.jpg", "Antwort ist kein gültiges Bild"},
      {"/page.jpg", "Antwort ist kein gültiges Bild"},
      {"/gone.jpg", "HTTP 500"},
      {"/unknown.jpg", "HTTP 404"},
  };
  for (const auto& [target, text] : refused) {
    auto r = fetch(target);
    ASSERT_FALSE(r) << target;
    EXPECT_EQ(r.error().text, text) << target;
  }
  EXPECT_EQ(fetch("/moved.png"), fake_png());
}

TEST_F(ImageDownload, OnlyWebSchemesAndVerifiedTls) {
  TempDir tmp;
  write_file(tmp / "secret.jpg", fake_jpeg());
  // A file address is refused both when given directly and as a redirect target. The scheme rule
  // therefore also covers redirects, and ftp and gopher fail the same way.
  const std::string local = "file://" + (tmp / "secret.jpg").string();
  server.set("/to-file.jpg", FakeReply{302, "", "text/plain", {{"Location", local}}, {}});

  const std::string cases[] = {local, server.base() + "/to-file.jpg", "ftp://127.0.0.1/x.jpg",
                               "gopher://127.0.0.1/x.jpg"};
  for (const auto& url : cases) {
    auto r = download_image(*agent, url);
    ASSERT_FALSE(r) << url;
    EXPECT_TRUE(r.error().text.starts_with("Netzwerkfehler: ")) << url << ": " << r.error().text;
  }

  // The same server without trusting the test CA: the certificate is refused.
  server.set("/real.png", image_reply(fake_png()));
  HttpAgentOptions untrusting = test_agent_options(server);
  untrusting.ca_bundle.reset();
  auto system_cas = make_curl_agent(untrusting);
  auto r = download_image(*system_cas, server.base() + "/real.png");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text.starts_with("Netzwerkfehler: ")) << r.error().text;

  // Plain http is allowed for image addresses.
  FakeWebServer plain(false);
  plain.set("/p.webp", image_reply(fake_webp()));
  EXPECT_EQ(download_image(*agent, plain.base() + "/p.webp"), fake_webp());
}

TEST_F(ImageDownload, SlowRepliesTimeOutAndClosingCancels) {
  server.set("/slow.jpg", FakeReply{200, fake_jpeg(), "image/jpeg", {}, std::chrono::milliseconds(4000)});
  HttpAgentOptions quick = test_agent_options(server);
  // A 300 ms total time-out against a reply delayed by 4000 ms.
  quick.total_timeout = std::chrono::milliseconds(300);
  auto impatient = make_curl_agent(quick);
  auto r = download_image(*impatient, server.base() + "/slow.jpg");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text.starts_with("Netzwerkfehler: ")) << r.error().text;

  ClosingFlag closing;
  auto agent_of_pass = make_curl_agent(test_agent_options(server, &closing));
  // Sets the flag from another thread 200 ms into the download. The agent must notice it
  // mid-transfer and report "abgebrochen".
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    closing = true;
  });
  const auto start = std::chrono::steady_clock::now();
  auto cancelled = download_image(*agent_of_pass, server.base() + "/slow.jpg");
  closer.join();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().text, "abgebrochen");
  // Well before the 3 s time-out and the 4 s reply.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  // With the flag still set, a new download on the same agent is cancelled as well.
  EXPECT_EQ(download_image(*agent_of_pass, server.base() + "/slow.jpg").error().text, "abgebrochen");
}

}  // namespace
