/*
 * Runs a local HTTP or HTTPS server on a background thread and hands out canned replies to tests.
 * test_certificates builds a test CA and a server certificate once per process with the openssl
 * command line, and the TLS constructor loads them. One handler serves every GET and POST: it
 * records the request, then picks a reply from the queued, exact-target or path tables. These
 * tables are guarded by the same mutex that the setters and requests() take. The destructor stops
 * the server and joins its thread, and the handler's raw Impl pointer depends on that join.
 */
#include "support/fake_web_server.h"

#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Hides the command's output and turns any non-zero exit status into an exception, so a failed
// openssl step stops the first test that needs certificates.
void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

const TestCertificates& test_certificates() {
  // A function-local static is built once, on the first call, even when several threads call at
  // once. The TempDir is static as well, so the files last for the whole run.
  static const TestCertificates certs = [] {
    static TempDir dir;
    const fs::path d = dir.path();
    // Opens a single quote before the directory, and each use closes it after the file name, so a
    // path with spaces reaches the shell as one word.
    const std::string q = "'" + d.string() + "/";
    write_file(d / "server.ext",
               "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
               "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
        " -subj '/CN=Orrelin Test CA' -addext basicConstraints=critical,CA:TRUE"
        " -addext keyUsage=critical,keyCertSign,cRLSign -keyout " +
        q + "ca.key' -out " + q + "ca.pem'");
    run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=127.0.0.1'"
        " -keyout " +
        q + "server.key' -out " + q + "server.csr'");
    run("openssl x509 -req -days 2 -in " + q + "server.csr' -CA " + q + "ca.pem' -CAkey " + q +
        "ca.key' -CAcreateserial -extfile " + q + "server.ext' -out " + q + "server.pem'");
    return TestCertificates{d / "ca.pem", d / "server.pem", d / "server.key"};
  }();
  return certs;
}

struct FakeWebServer::Impl {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  bool tls = true;
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  std::map<std::string, FakeReply> replies;
  std::map<std::string, FakeReply> path_replies;
  // Replies for each path are taken from the front. A vector that has been emptied stays in the
  // map and is skipped.
  std::map<std::string, std::vector<FakeReply>> queued;
  std::vector<SeenRequest> seen;
};

FakeWebServer::FakeWebServer(bool tls) : impl_(std::make_unique<Impl>()) {
  impl_->tls = tls;
  if (tls) {
    const auto& certs = test_certificates();
    impl_->server = std::make_unique<httplib::SSLServer>(certs.cert_file.c_str(), certs.key_file.c_str());
  } else {
    impl_->server = std::make_unique<httplib::Server>();
  }
  if (!impl_->server->is_valid()) throw std::runtime_error("fake web server: invalid set-up");
  Impl* impl = impl_.get();
  // Captures the Impl pointer rather than this. It stays valid because the destructor joins the
  // server thread before impl_ is destroyed.
  const auto handler = [impl](const httplib::Request& req, httplib::Response& res) {
    FakeReply reply;
    bool known = false;
    {
      std::lock_guard lock(impl->mutex);
      SeenRequest seen{req.target, req.get_header_value("User-Agent"), std::chrono::steady_clock::now(), req.method, {},
                       req.body};
      // httplib keeps headers in a multimap, so copying them into a std::map keeps only the last
      // value of a repeated header.
      for (const auto& [k, v] : req.headers) seen.headers[k] = v;
      impl->seen.push_back(std::move(seen));
      // Lookup order is a queued reply for the path, then the exact target with its query, then
      // the path-wide reply. Example: queue A and B for /x and set_path /x to C; requests to
      // /x?y=1 then get A, then B, then C from then on.
      if (auto q = impl->queued.find(req.path); q != impl->queued.end() && !q->second.empty()) {
        reply = q->second.front();
        q->second.erase(q->second.begin());
        known = true;
      } else if (auto it = impl->replies.find(req.target); it != impl->replies.end()) {
        reply = it->second;
        known = true;
      } else if (auto p = impl->path_replies.find(req.path); p != impl->path_replies.end()) {
        reply = p->second;
        known = true;
      }
    }
    if (!known) reply = FakeReply{404, "<html><body><h1>Not Found</h1></body></html>", "text/html", {}, {}};
    // Slow replies end early when the server stops, so a test never waits them out.
    const auto until = std::chrono::steady_clock::now() + reply.delay;
    while (std::chrono::steady_clock::now() < until && !impl->stopping)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    res.status = reply.status;
    for (const auto& [k, v] : reply.headers) res.set_header(k, v);
    res.set_content(reply.body, reply.content_type);
  };
  impl_->server->Get(".*", handler);
  impl_->server->Post(".*", handler);
  impl_->server->set_read_timeout(5, 0);
  impl_->server->set_write_timeout(5, 0);
  impl_->server->set_keep_alive_timeout(1);
  impl_->server->set_keep_alive_max_count(1000);
  impl_->server->set_tcp_nodelay(true);
  // Binding before listening gives the port at once, so base() is correct as soon as the
  // constructor returns.
  impl_->port = impl_->server->bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("fake web server: no port");
  // The loop after this waits until the thread reports the server running, so a test's first
  // request cannot race the listen call.
  impl_->thread = std::thread([impl] { impl->server->listen_after_bind(); });
  while (!impl_->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeWebServer::~FakeWebServer() {
  // Setting this first makes delayed handlers return early, so stop() and the join do not wait out
  // a long delay.
  impl_->stopping = true;
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeWebServer::base() const {
  return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port);
}

void FakeWebServer::set(const std::string& target, FakeReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->replies[target] = std::move(reply);
}

void FakeWebServer::set_path(const std::string& path, FakeReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->path_replies[path] = std::move(reply);
}

void FakeWebServer::queue_path(const std::string& path, FakeReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->queued[path].push_back(std::move(reply));
}

void FakeWebServer::set_store(uint32_t app_id, FakeReply reply) {
  set("/api/appdetails?appids=" + std::to_string(app_id) + "&l=german", std::move(reply));
}

std::vector<SeenRequest> FakeWebServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->seen;
}

std::vector<SeenRequest> FakeWebServer::requests_to(const std::string& prefix) const {
  std::vector<SeenRequest> out;
  for (auto& r : requests())
    if (r.target.starts_with(prefix)) out.push_back(r);
  return out;
}

namespace {
// Pads with a filler byte up to size and then cuts to size, so a size smaller than the header
// truncates the header itself.
std::string padded(std::string head, std::size_t size) {
  if (head.size() < size) head.append(size - head.size(), '\x42');
  return head.substr(0, size);
}
}  // namespace

std::string fake_jpeg(std::size_t size) { return padded(std::string("\xFF\xD8\xFF\xE0", 4), size); }
std::string fake_png(std::size_t size) { return padded(std::string("\x89PNG\r\n\x1A\n", 8), size); }
std::string fake_webp(std::size_t size) { return padded(std::string("RIFF\x10\x00\x00\x00WEBP", 12), size); }

// Picks the content type from the leading bytes that fake_png and fake_webp write. Everything else
// is served as JPEG.
FakeReply image_reply(std::string bytes) {
  std::string type = bytes.starts_with("\x89PNG") ? "image/png"
                     : bytes.starts_with("RIFF")  ? "image/webp"
                                                  : "image/jpeg";
  return FakeReply{200, std::move(bytes), type, {}, {}};
}
