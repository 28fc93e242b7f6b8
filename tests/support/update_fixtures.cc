/*
 * Support for update tests: shell commands with captured output, a test authority and server
 * certificate made once per process with openssl, a loopback HTTPS server whose routes send fixed
 * or generated bodies, statuses or redirects, and minisign keys and signatures as base64. Routes
 * are replaced under a mutex while the server thread answers requests. Each reply holds a shared
 * pointer to its route, so replacing a route does not disturb a reply already under way.
 */
#include "support/update_fixtures.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <stdexcept>

ShellResult run_shell(const std::string& command) {
  ShellResult out;
  // 2>&1 folds stderr into the captured output, so the message from must() shows the tool's own
  // error.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.output.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  // A command ended by a signal reports -1 instead of an exit code.
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string shell_quote(const std::string& text) {
  // Wraps the text in single quotes; each ' becomes '\'' (close, escaped quote, reopen), so it's
  // becomes 'it'\''s'.
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

namespace {

void must(const std::string& command) {
  auto r = run_shell(command);
  if (r.status != 0) throw std::runtime_error("failed: " + command + "\n" + r.output);
}

void make_authority(const std::filesystem::path& dir, const std::string& name) {
  const auto key = dir / (name + ".key"), cert = dir / (name + ".pem");
  // A self-signed EC P-256 certificate valid for 2 days, marked as a CA that may sign certificates
  // and CRLs; key and certificate are named after the authority.
  must("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj " +
       shell_quote("/CN=" + name) + " -addext 'basicConstraints=critical,CA:TRUE' -addext " +
       "'keyUsage=critical,keyCertSign,cRLSign' -keyout " + shell_quote(key.string()) + " -out " +
       shell_quote(cert.string()));
}

}  // namespace

const TestTls& test_tls() {
  // Function statics: the folder and certificates are made on the first call only and shared by
  // all later callers, and the folder lives until the process exits.
  static TempDir dir;
  static const TestTls tls = [] {
    const auto& d = dir.path();
    make_authority(d, "Quellarc Test Authority");
    make_authority(d, "Unrelated Authority");
    write_file(d / "server.ext",
               "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
               "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
    must("cd " + shell_quote(d.string()) +
         " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost"
         " -keyout server.key -out server.csr"
         " && openssl x509 -req -in server.csr -CA 'Quellarc Test Authority.pem' -CAkey 'Quellarc Test Authority.key'"
         " -CAcreateserial -days 2 -extfile server.ext -out server.pem");
    return TestTls{d / "Quellarc Test Authority.pem", d / "server.pem", d / "server.key",
                   d / "Unrelated Authority.pem"};
  }();
  return tls;
}

LoopbackHttps::LoopbackHttps() {
  const auto& tls = test_tls();
  server_ = std::make_unique<httplib::SSLServer>(tls.cert_file.c_str(), tls.key_file.c_str());
  if (!server_->is_valid()) throw std::runtime_error("the test HTTPS server could not load its certificate");
  // One handler takes every GET path; each request is logged as method, path and Accept header,
  // whether or not a route exists.
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    std::shared_ptr<const HttpsRoute> r;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back("GET " + req.path + " " + req.get_header_value("Accept"));
      // Copying the shared_ptr keeps the route alive after the lock is released, even if route()
      // replaces it meanwhile.
      if (auto it = routes_.find(req.path); it != routes_.end()) r = it->second;
    }
    if (!r) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    if (!r->location.empty()) {
      res.set_redirect(r->location);
      return;
    }
    res.status = r->status;
    // generated > 0 sends that many 'x' bytes instead of body; for example, generated 10 sends ten
    // x characters.
    const std::uint64_t size = r->generated > 0 ? r->generated : r->body.size();
    // The piece at `offset`, at most `length` bytes of it.
    const auto piece = [this, r, size](std::uint64_t offset, std::uint64_t length, httplib::DataSink& sink) {
      // Each write is capped by the requested length, by r->piece and by what remains; with size
      // 10 and piece 4, the call at offset 8 writes 2 bytes.
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>({length, r->piece, size - offset}));
      const bool written =
          r->generated > 0 ? sink.write(std::string(n, 'x').data(), n) : sink.write(r->body.data() + offset, n);
      if (written) sent_ += n;
      return written;
    };
    if (size == 0) {
      res.set_content("", r->type);
    } else if (r->chunked) {
      // httplib calls this again with the growing offset until all size bytes are sent and done()
      // ends the reply.
      res.set_chunked_content_provider(r->type, [piece, size](size_t offset, httplib::DataSink& sink) {
        if (offset >= size) {
          sink.done();
          return true;
        }
        return piece(offset, size - offset, sink);
      });
    } else {
      res.set_content_provider(
          static_cast<size_t>(size), r->type,
          [piece](size_t offset, size_t length, httplib::DataSink& sink) { return piece(offset, length, sink); });
    }
  });
  // Binds to a free loopback port first, so url() is known before listening starts on the server
  // thread.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the test HTTPS server found no port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackHttps::~LoopbackHttps() {
  // stop() makes listen_after_bind return, so the join can end.
  server_->stop();
  thread_.join();
}

std::string LoopbackHttps::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackHttps::route(const std::string& path, HttpsRoute route) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::make_shared<const HttpsRoute>(std::move(route));
}

void LoopbackHttps::serve(const std::string& path, std::string body, bool chunked, std::string type) {
  HttpsRoute r;
  r.body = std::move(body);
  r.chunked = chunked;
  r.type = std::move(type);
  route(path, std::move(r));
}

void LoopbackHttps::serve_status(const std::string& path, int status, std::string body) {
  HttpsRoute r;
  r.status = status;
  r.body = std::move(body);
  route(path, std::move(r));
}

void LoopbackHttps::redirect(const std::string& path, std::string location) {
  HttpsRoute r;
  r.location = std::move(location);
  route(path, std::move(r));
}

std::vector<std::string> LoopbackHttps::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

MinisignKeys make_minisign_keys(const TempDir& dir, const std::string& name) {
  MinisignKeys keys{dir / (name + ".pub"), dir / (name + ".key"), {}};
  // -W makes a key without a password, and -f overwrites key files already there.
  must("minisign -G -W -f -p " + shell_quote(keys.public_file.string()) + " -s " +
       shell_quote(keys.secret_file.string()) + " >/dev/null");
  // public_base64 encodes the whole .pub file, including its comment line.
  keys.public_base64 = base64_of(read_file(keys.public_file));
  return keys;
}

std::string minisign_sign(const MinisignKeys& keys, const std::filesystem::path& file, bool legacy,
                          const std::string& trusted_comment) {
  const auto sig = file.string() + ".minisig";
  // An old signature is removed first; -l asks for a legacy signature, and -t is passed only when
  // a trusted comment is given.
  std::filesystem::remove(sig);
  must("minisign -S -s " + shell_quote(keys.secret_file.string()) + (legacy ? " -l" : "") +
       (trusted_comment.empty() ? "" : " -t " + shell_quote(trusted_comment)) + " -m " + shell_quote(file.string()) +
       " -x " + shell_quote(sig) + " >/dev/null");
  return base64_of(read_file(sig));
}

// Standard base64 with padding: each full 3-byte group gives four characters, a trailing single
// byte gives two plus ==, two bytes give three plus =; for example, "Ma" gives TWE=.
std::string base64_of(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The uint8_t casts stop chars above 0x7F from sign-extending into the higher bits.
    const uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(n >> s) & 63];
  }
  if (i + 1 == bytes.size()) {
    const uint32_t n = uint8_t(bytes[i]) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string recording_script(const std::filesystem::path& record) {
  // The script writes $0 and each argument on its own line to record.tmp, then moves it over
  // record, so a reader never sees a half-written record.
  return "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > " + shell_quote(record.string()) +
         ".tmp && mv " + shell_quote(record.string()) + ".tmp " + shell_quote(record.string()) + "\n";
}
