/*
 * Tests HttpClient, which sends one HttpRequest under HttpClientOptions and returns either a reply
 * (status, headers and body) or an error with a kind. The tests cover form encoding, query and
 * header handling on a POST, following or handing back redirects, TLS trust, the https-only rule,
 * body limits and cancellation through a shared flag. The last test checks that a streaming sink
 * receives the body piece by piece within max_body.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/fake_web_server.h"
#include "support/update_fixtures.h"

namespace {

// Trusts the fake server's CA; the 4 s total timeout is longer than the 3 s delay of /slow, so
// only cancellation can end that request early.
HttpClientOptions trusting(const FakeWebServer& server) {
  HttpClientOptions o;
  o.ca_file = server.ca_file();
  o.connect_timeout = std::chrono::milliseconds(2000);
  o.total_timeout = std::chrono::milliseconds(4000);
  return o;
}

TEST(HttpClient, FormEncoding) {
  // Spaces become "+", reserved characters are percent-encoded and the unreserved "-._~" are kept;
  // "ä" is encoded as its two UTF-8 bytes, %C3 and %A4.
  EXPECT_EQ(form_encode({{"a b", "c&d=e"}, {"scope", "x:y z"}, {"t", "-._~"}}), "a+b=c%26d%3De&scope=x%3Ay+z&t=-._~");
  EXPECT_EQ(form_encode({{"u", "ä"}}), "u=%C3%A4");
}

TEST(HttpClient, PostsAFormAndReadsStatusHeadersAndBody) {
  FakeWebServer server;
  server.set_path("/token", FakeReply{418, "teapot", "text/plain", {{"Retry-After", " 7 "}}, {}});
  const HttpClient client(trusting(server));
  HttpRequest request;
  request.method = HttpRequest::Method::Post;
  request.url = server.base() + "/token";
  request.query = {{"q", "1 2"}};
  request.headers = {{"Authorization", "Basic abc"}};
  request.form = HttpPairs{{"grant_type", "refresh_token"}, {"scope", "a b"}};
  auto reply = client.send(request);
  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_EQ(reply->status, 418);
  EXPECT_EQ(reply->body, "teapot");
  // Header lookup ignores case and trims the value, so " 7 " reads as "7".
  EXPECT_EQ(reply->header("RETRY-AFTER"), "7");
  const auto seen = server.requests_to("/token");
  ASSERT_EQ(seen.size(), 1u);
  // The query is appended to the URL with the same encoding, so "1 2" becomes "1+2".
  EXPECT_EQ(seen[0].target, "/token?q=1+2");
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body, "grant_type=refresh_token&scope=a+b");
  EXPECT_EQ(seen[0].headers.at("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(seen[0].headers.at("Authorization"), "Basic abc");
}

TEST(HttpClient, RedirectsFollowedOrHandedBack) {
  FakeWebServer server;
  server.set_path("/from", FakeReply{302, "", "text/plain", {{"Location", "/to"}}, {}});
  server.set_path("/to", FakeReply{200, "arrived", "text/plain", {}, {}});
  HttpClientOptions options = trusting(server);
  HttpRequest request;
  request.url = server.base() + "/from";
  EXPECT_EQ(HttpClient(options).send(request)->body, "arrived");
  // With zero redirects allowed, the 302 comes back as an ordinary reply rather than an error.
  options.max_redirects = 0;
  auto handed = HttpClient(options).send(request);
  ASSERT_TRUE(handed);
  EXPECT_EQ(handed->status, 302);
  EXPECT_EQ(handed->header("location"), "/to");
}

TEST(HttpClient, RefusalsAndLimits) {
  FakeWebServer server;
  FakeWebServer plain(false);
  server.set_path("/big", FakeReply{200, std::string(5000, 'x'), "text/plain", {}, {}});
  plain.set_path("/x", FakeReply{200, "plain", "text/plain", {}, {}});
  server.set_path("/slow", FakeReply{200, "late", "text/plain", {}, std::chrono::milliseconds(3000)});

  HttpRequest big;
  big.url = server.base() + "/big";
  // A body over max_body is cut to exactly 1000 bytes and marked body_cut, and the send still
  // succeeds.
  big.max_body = 1000;
  auto cut = HttpClient(trusting(server)).send(big);
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->body_cut);
  EXPECT_EQ(cut->body.size(), 1000u);

  // Without the test authority the certificate is not trusted.
  HttpClientOptions untrusting = trusting(server);
  untrusting.ca_file.reset();
  auto refused = HttpClient(untrusting).send(big);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, HttpError::Kind::Transport);

  HttpClientOptions https_only = trusting(server);
  https_only.https_only = true;
  HttpRequest insecure;
  insecure.url = plain.base() + "/x";
  // https_only refuses a plain-http URL that the same client settings accept when the option is
  // off.
  EXPECT_FALSE(HttpClient(https_only).send(insecure));
  EXPECT_EQ(HttpClient(trusting(server)).send(insecure)->body, "plain");
  HttpRequest file;
  file.url = "file:///etc/hostname";
  // A file URL is refused even without https_only.
  EXPECT_FALSE(HttpClient(trusting(server)).send(file));

  ClosingFlag cancel;
  HttpClientOptions cancellable = trusting(server);
  cancellable.cancel = &cancel;
  HttpRequest slow;
  slow.url = server.base() + "/slow";
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = true;
  });
  const auto started = std::chrono::steady_clock::now();
  auto cancelled = HttpClient(cancellable).send(slow);
  stopper.join();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind, HttpError::Kind::Cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
  // The flag is still set, so a new client that shares it is cancelled straight away.
  EXPECT_EQ(HttpClient(cancellable).send(slow).error().kind, HttpError::Kind::Cancelled);
}

// A sink takes the body in place of the response and holds it to the limit: by the announced size
// before a byte arrives, by the arriving bytes otherwise.
TEST(HttpClient, ASinkTakesTheBodyPieceByPieceWithinItsLimit) {
  LoopbackHttps server;
  HttpClientOptions options;
  options.ca_file = test_tls().ca_file;
  const HttpClient client(options);
  std::string body;
  // 300,000 bytes cycling through a to z, so pieces that are lost or reordered would show in the
  // comparison.
  for (int i = 0; i < 300'000; ++i) body += static_cast<char>('a' + i % 26);
  server.serve("/announced", body);
  server.serve("/chunked", body, true);
  HttpsRoute huge;
  // 3ull << 30 is 3 GiB; the growing route below produces 8 << 20 bytes, which is 8 MiB, with no
  // announced length.
  huge.generated = 3ull << 30;
  server.route("/huge", huge);
  HttpsRoute growing;
  growing.generated = 8 << 20;
  growing.chunked = true;
  server.route("/growing", growing);
  server.serve_status("/missing", 404, std::string(100'000, 'e'));

  std::string got;
  std::uint64_t last_received = 0;
  std::vector<std::optional<std::uint64_t>> totals;
  bool refuse = false;
  HttpRequest request;
  // The sink receives each piece, the running byte count and the announced total (nullopt when
  // chunked); returning false stops the transfer.
  request.sink = [&](std::string_view piece, std::uint64_t received, std::optional<std::uint64_t> total) {
    got += piece;
    last_received = received;
    totals.push_back(total);
    return !refuse;
  };
  const auto send = [&](const std::string& path, std::size_t limit) {
    got.clear();
    totals.clear();
    request.url = server.url(path);
    request.max_body = limit;
    return client.send(request);
  };

  for (const auto& [path, announced] : {std::pair{"/announced", true}, std::pair{"/chunked", false}}) {
    SCOPED_TRACE(path);
    auto reply = send(path, body.size());
    ASSERT_TRUE(reply) << reply.error().text;
    EXPECT_EQ(reply->status, 200);
    EXPECT_FALSE(reply->body_cut);
    // With a sink, the reply's own body stays empty.
    EXPECT_TRUE(reply->body.empty());
    EXPECT_EQ(got, body);
    EXPECT_EQ(last_received, body.size());
    ASSERT_FALSE(totals.empty());
    EXPECT_EQ(totals.back(), announced ? std::optional<std::uint64_t>(body.size()) : std::nullopt);
  }

  // 3 GiB announced against a 512 MiB limit: over before the body, and the server got to send
  // next to nothing of it.
  const std::uint64_t sent_before = server.body_bytes_sent();
  // 512 << 20 is a 512 MiB limit, so the 3 GiB announced length is rejected before any body byte
  // reaches the sink.
  auto refused = send("/huge", 512 << 20);
  ASSERT_TRUE(refused) << refused.error().text;
  EXPECT_TRUE(refused->body_cut);
  EXPECT_TRUE(got.empty());
  EXPECT_LT(server.body_bytes_sent() - sent_before, 64u << 20);

  // Unannounced, it ends where it passes the limit.
  auto cut = send("/growing", 1 << 20);
  ASSERT_TRUE(cut) << cut.error().text;
  EXPECT_TRUE(cut->body_cut);
  EXPECT_LE(got.size(), 1u << 20);

  // An error page is the answer, kept up to 64 KiB; the sink never sees it.
  auto missing = send("/missing", 512 << 20);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  // Of the 100,000-byte error page, 64 << 10, which is 65,536 bytes, is kept in the reply.
  EXPECT_EQ(missing->body, std::string(64 << 10, 'e'));
  EXPECT_TRUE(got.empty());

  // A sink that refuses ends the transfer.
  refuse = true;
  auto stopped = send("/announced", body.size());
  ASSERT_FALSE(stopped);
  // The refusal surfaces as a Read error instead of a reply.
  EXPECT_EQ(stopped.error().kind, HttpError::Kind::Read);
}

}  // namespace
