#pragma once
// An HTTPS server on 127.0.0.1 standing in for the store, the CDN and image hosts. Its
// certificate is signed by a test certificate authority made at run time, so clients verify TLS
// as they do against real hosts, trusting `ca_file()`. Replies are looked up by the request
// target (path and query as sent); unknown targets get a 404 HTML page.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct FakeReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::map<std::string, std::string> headers;  // e.g. Location for a redirect
  std::chrono::milliseconds delay{0};          // before the reply starts
};

struct SeenRequest {
  std::string target;
  std::string user_agent;
  std::chrono::steady_clock::time_point at;
  std::string method;
  std::map<std::string, std::string> headers;  // e.g. Authorization, Cookie, Content-Type
  std::string body;
};

// The test CA and a server certificate for 127.0.0.1 and localhost, made once per test run.
struct TestCertificates {
  std::filesystem::path ca_file;
  std::filesystem::path cert_file;
  std::filesystem::path key_file;
};
const TestCertificates& test_certificates();

class FakeWebServer {
 public:
  // https (the default) or plain http.
  explicit FakeWebServer(bool tls = true);
  ~FakeWebServer();
  FakeWebServer(const FakeWebServer&) = delete;
  FakeWebServer& operator=(const FakeWebServer&) = delete;

  // "https://127.0.0.1:<port>"
  std::string base() const;
  std::filesystem::path ca_file() const { return test_certificates().ca_file; }

  // GET or POST of exactly `target` (path and query as sent).
  void set(const std::string& target, FakeReply reply);
  // Any request whose path (without query) is `path`, when no exact target matches.
  void set_path(const std::string& path, FakeReply reply);
  // Replies handed out once each, in order, before those set for the same path.
  void queue_path(const std::string& path, FakeReply reply);
  // The store's answer for an app id: "/api/appdetails?appids=<id>&l=german".
  void set_store(uint32_t app_id, FakeReply reply);
  std::vector<SeenRequest> requests() const;
  // Requests whose target starts with `prefix`.
  std::vector<SeenRequest> requests_to(const std::string& prefix) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Image bytes of each type, `size` bytes long (at least 64).
std::string fake_jpeg(std::size_t size = 256);
std::string fake_png(std::size_t size = 256);
std::string fake_webp(std::size_t size = 256);
FakeReply image_reply(std::string bytes);
