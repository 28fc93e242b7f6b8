#pragma once
// What the updater tests serve and sign: a certificate authority and a server certificate for
// 127.0.0.1 made with the openssl tool, a loopback HTTPS server, and key pairs and signatures
// made with Debian's minisign tool. Everything is made at test time in temporary folders.
#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

// Runs a command line through /bin/sh; its exit status and output (stdout and stderr).
struct ShellResult {
  int status = -1;
  std::string output;
};
ShellResult run_shell(const std::string& command);
std::string shell_quote(const std::string& text);

// A test authority and a certificate for 127.0.0.1 and localhost signed by it. Made once per
// test program.
struct TestTls {
  std::filesystem::path ca_file;
  std::filesystem::path cert_file;
  std::filesystem::path key_file;
  // A second, unrelated authority: the server's certificate does not chain to it.
  std::filesystem::path other_ca_file;
};
const TestTls& test_tls();

// What the server answers on one path.
struct HttpsRoute {
  int status = 200;
  std::string body;
  bool chunked = false;      // no Content-Length
  std::size_t piece = 4096;  // bytes per write
  std::string location;      // a redirect (status 302) when set
  std::string type = "application/octet-stream";
  // When set, the body is this many bytes made while they are sent (in place of `body`), so a
  // huge one costs the server nothing.
  std::uint64_t generated = 0;
};

// An HTTPS server on 127.0.0.1 with a free port, serving on its own thread until destroyed.
// Routes may be replaced while it runs; unknown paths answer 404.
class LoopbackHttps {
 public:
  LoopbackHttps();
  ~LoopbackHttps();
  std::string url(const std::string& path) const;
  int port() const { return port_; }
  void route(const std::string& path, HttpsRoute route);
  // Shorthands: a body (with Content-Length, or chunked without), a status, a redirect.
  void serve(const std::string& path, std::string body, bool chunked = false,
             std::string type = "application/octet-stream");
  void serve_status(const std::string& path, int status, std::string body = "");
  void redirect(const std::string& path, std::string location);
  // Requests seen, as "GET path Accept".
  std::vector<std::string> requests() const;
  // Body bytes handed to the connection so far, over all routes.
  std::uint64_t body_bytes_sent() const { return sent_.load(); }

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const HttpsRoute>> routes_;
  std::vector<std::string> requests_;
  std::atomic<std::uint64_t> sent_{0};
};

// A minisign key pair made by `minisign -G` without password.
struct MinisignKeys {
  std::filesystem::path public_file;
  std::filesystem::path secret_file;
  std::string public_base64;  // Base64 of the public-key file, as the configuration holds it
};
MinisignKeys make_minisign_keys(const TempDir& dir, const std::string& name);
// Signs `file` with `minisign -S` ("ED", prehashed, or with `legacy` the "Ed" form) and returns
// the Base64 of the signature file, as the manifest carries it.
std::string minisign_sign(const MinisignKeys& keys, const std::filesystem::path& file, bool legacy = false,
                          const std::string& trusted_comment = "");
std::string base64_of(const std::string& bytes);

// A shell script that writes its $0 and arguments, one per line, into `record`.
std::string recording_script(const std::filesystem::path& record);
