/*
 * Implements FakeDiscordServer with one background thread that polls a stop pipe, the listening
 * Unix socket and every accepted connection. Bytes are buffered per connection and split into
 * frames: an 8-byte header holding the opcode and then the body length, each as a little-endian
 * 32-bit value, followed by the body. Each frame is recorded under the mutex and then passed to a
 * copy of the current responder outside the lock. The responder's reply is written back and may
 * close the connection. start must run before crash or stop, and the thread leaves its loop once
 * the stop pipe turns readable.
 */
#include "support/fake_discord_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <stdexcept>

using nlohmann::json;

namespace {

void put_u32(std::string& out, uint32_t v) {
  // Writes the value little-endian: 0x01020304 becomes the bytes 04 03 02 01.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t get_u32(const std::string& in, size_t at) {
  uint32_t v = 0;
  // Each byte is cast through unsigned char so values above 0x7F do not sign-extend into the high
  // bits. The caller must make sure at + 4 bytes are present.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return v;
}

void write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE. An error or a
    // zero-byte send ends the write quietly, and the rest goes unsent.
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

FakeDiscordServer::FakeDiscordServer(std::filesystem::path socket_path)
    : path_(std::move(socket_path)), responder_(default_reply) {}

FakeDiscordServer::~FakeDiscordServer() { stop(); }

// For example, frame(1, "{}") yields 01 00 00 00 02 00 00 00 followed by "{}".
std::string FakeDiscordServer::frame(uint32_t opcode, std::string_view body) {
  std::string out;
  put_u32(out, opcode);
  put_u32(out, static_cast<uint32_t>(body.size()));
  out += body;
  return out;
}

FakeDiscordServer::Reply FakeDiscordServer::default_reply(const ServerFrame& f) {
  // Opcode 0 is the handshake and gets a READY dispatch on opcode 1. Opcode 2 closes the
  // connection without writing anything. Opcode 3 is echoed back unchanged as opcode 4.
  if (f.opcode == 0) {
    json ready = {{"cmd", "DISPATCH"},
                  {"data", {{"v", 1}, {"user", {{"id", "1"}, {"username", "tester"}}}}},
                  {"evt", "READY"},
                  {"nonce", nullptr}};
    return {frame(1, ready.dump())};
  }
  if (f.opcode == 2) return {"", true};
  if (f.opcode == 3) return {frame(4, f.body)};
  // Only opcode 1 frames whose cmd is SET_ACTIVITY are answered. Any other frame gets an empty
  // Reply, which writes nothing and keeps the connection open.
  if (f.opcode == 1 && f.payload.is_object() && f.payload.value("cmd", "") == "SET_ACTIVITY") {
    // When activity is missing or is not an object, data stays null in the answer.
    json data = nullptr;
    const json& activity = f.payload["args"]["activity"];
    if (activity.is_object()) {
      data = {{"name", "Quellarc"}, {"details", activity.value("details", "")}, {"state", activity.value("state", "")}};
      if (activity.contains("assets")) data["assets"] = activity["assets"];
      // The buttons are split: their labels go under data.buttons and their urls under
      // metadata.button_urls.
      if (activity.contains("buttons")) {
        json labels = json::array(), urls = json::array();
        for (const json& b : activity["buttons"]) {
          labels.push_back(b["label"]);
          urls.push_back(b["url"]);
        }
        data["buttons"] = labels;
        data["metadata"] = {{"button_urls", urls}};
      }
    }
    // The request's nonce is copied into the answer so the client can match it.
    json reply = {{"cmd", "SET_ACTIVITY"}, {"data", data}, {"evt", nullptr}, {"nonce", f.payload["nonce"]}};
    return {frame(1, reply.dump())};
  }
  return {};
}

void FakeDiscordServer::start() {
  std::filesystem::create_directories(path_.parent_path());
  // Any file left at the path is removed first, because bind fails on an existing path.
  std::filesystem::remove(path_);
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Copying at most size − 1 bytes keeps the last byte of the zeroed addr as the terminator, so
  // longer paths are cut short.
  std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 8) != 0)
    throw std::runtime_error("fake Discord server cannot listen on " + path_.string());
  if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // Only the read end goes to the thread; the write end stays here for crash.
  thread_ = std::thread([this, listener, stop_fd = stop_pipe_[0]] { serve(listener, stop_fd); });
}

void FakeDiscordServer::crash() {
  // crash does nothing unless a thread is running. Its one-byte write wakes the poll, and the
  // thread then closes the listener and every connection while the socket file stays.
  if (!thread_.joinable()) return;
  (void)!::write(stop_pipe_[1], "x", 1);
  thread_.join();
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
  stop_pipe_[0] = stop_pipe_[1] = -1;
}

void FakeDiscordServer::stop() {
  // stop after crash is a no-op, so the leftover socket file is not removed.
  if (!thread_.joinable()) return;
  crash();
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

void FakeDiscordServer::respond_with(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

void FakeDiscordServer::send_to_clients(const std::string& bytes) {
  std::lock_guard lock(mutex_);
  for (int fd : clients_) write_all(fd, bytes);
}

std::vector<ServerFrame> FakeDiscordServer::frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

// Polls every 2 ms, then checks once more after the deadline so a frame that arrives at the last
// moment still counts.
bool FakeDiscordServer::wait_for_frames(size_t count, std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (frames().size() >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return frames().size() >= count;
}

int FakeDiscordServer::connections_accepted() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

void FakeDiscordServer::serve(int listener, int stop_fd) {
  // buffers holds the bytes not yet framed for each open connection and also serves as the set of
  // connections to poll.
  std::map<int, std::string> buffers;
  // drop updates clients_ under the lock because send_to_clients reads that list from other
  // threads.
  auto drop = [&](int fd) {
    ::close(fd);
    buffers.erase(fd);
    std::lock_guard lock(mutex_);
    std::erase(clients_, fd);
  };
  for (;;) {
    // The poll list is rebuilt every round so connections accepted or dropped in the last round
    // are included. The first two entries are fixed, so clients start at index 2.
    std::vector<pollfd> fds{{stop_fd, POLLIN, 0}, {listener, POLLIN, 0}};
    for (const auto& [fd, _] : buffers) fds.push_back({fd, POLLIN, 0});
    // A failed poll, as on EINTR, just starts the round again.
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    // The stop pipe wins over any pending data or connections.
    if (fds[0].revents) break;
    if (fds[1].revents) {
      int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        // operator[] inserts an empty buffer, so the new client is polled from the next round.
        buffers[client];
        std::lock_guard lock(mutex_);
        clients_.push_back(client);
        ++accepted_;
      }
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      const int fd = fds[i].fd;
      char chunk[4096];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      // Zero means the peer closed and a negative value is an error; both drop the connection.
      if (n <= 0) {
        drop(fd);
        continue;
      }
      std::string& buf = buffers[fd];
      buf.append(chunk, static_cast<size_t>(n));
      bool hung_up = false;
      while (!hung_up && buf.size() >= 8) {
        // The loop takes every complete frame that is buffered and leaves a partial tail for the
        // next recv. For example, 10 bytes with length 2 yield one frame and leave nothing behind.
        const uint32_t length = get_u32(buf, 4);
        if (buf.size() < 8 + static_cast<size_t>(length)) break;
        ServerFrame f{get_u32(buf, 0), buf.substr(8, length), {}};
        buf.erase(0, 8 + static_cast<size_t>(length));
        // With exceptions turned off, a body that is not JSON becomes a discarded value instead of
        // throwing.
        f.payload = json::parse(f.body, nullptr, false);
        Responder responder;
        {
          std::lock_guard lock(mutex_);
          frames_.push_back(f);
          // The responder is copied so respond_with can swap it while the callback runs without
          // holding the lock.
          responder = responder_;
        }
        const Reply reply = responder(f);
        if (!reply.bytes.empty()) write_all(fd, reply.bytes);
        // drop erases buf, so the loop must stop here, and any remaining buffered bytes are lost
        // with it.
        if (reply.hang_up) {
          drop(fd);
          hung_up = true;
        }
      }
    }
  }
  // On stop, open connections are closed without reading their remaining data. clients_ is cleared
  // so send_to_clients has no one left to write to.
  for (auto it = buffers.begin(); it != buffers.end();) {
    ::close(it->first);
    it = buffers.erase(it);
  }
  {
    std::lock_guard lock(mutex_);
    clients_.clear();
  }
  ::close(listener);
}
