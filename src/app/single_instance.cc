#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kMaxArgs = 1024;
constexpr std::uint32_t kMaxArgBytes = 65536;

std::string errno_text() { return std::strerror(errno); }

bool write_all(int fd, const void* data, size_t size) {
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool read_all(int fd, void* data, size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = ::recv(fd, p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool write_string(int fd, const std::string& s) {
  std::uint32_t len = static_cast<std::uint32_t>(s.size());
  return write_all(fd, &len, sizeof len) && write_all(fd, s.data(), s.size());
}

bool read_string(int fd, std::string& out) {
  std::uint32_t len = 0;
  if (!read_all(fd, &len, sizeof len) || len > kMaxArgBytes) return false;
  out.resize(len);
  return read_all(fd, out.data(), len);
}

std::expected<sockaddr_un, std::string> socket_address(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string s = path.string();
  if (s.size() >= sizeof addr.sun_path)
    return std::unexpected("Socket-Pfad zu lang: " + s);
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return addr;
}

}  // namespace

std::expected<fs::path, std::string> instance_runtime_dir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime && fs::path(runtime).is_absolute()) return fs::path(runtime);
  const char* tmp = std::getenv("TMPDIR");
  fs::path base = (tmp && *tmp) ? fs::path(tmp) : fs::path("/tmp");
  fs::path dir = base / ("orrelin-" + std::to_string(::getuid()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected("Ordner " + dir.string() + " nicht anlegbar: " + errno_text());
  struct stat st{};
  if (::lstat(dir.c_str(), &st) != 0) return std::unexpected(errno_text());
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return std::unexpected("Ordner " + dir.string() + " gehört nicht uns allein");
  return dir;
}

SingleInstance::~SingleInstance() {
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::expected<SingleInstance::Role, std::string> SingleInstance::acquire(const fs::path& dir,
                                                                          const std::string& name) {
  const fs::path lock_path = dir / (name + ".lock");
  socket_path_ = dir / (name + ".sock");
  auto addr = socket_address(socket_path_);
  if (!addr) return std::unexpected(addr.error());

  lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) return std::unexpected("Sperrdatei nicht öffenbar: " + errno_text());
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Role::Secondary;
    return std::unexpected("Sperrdatei nicht sperrbar: " + errno_text());
  }
  // We hold the lock, so a socket left by a crashed instance is safe to replace.
  ::unlink(socket_path_.c_str());
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd_ < 0) return std::unexpected(errno_text());
  mode_t old_mask = ::umask(077);
  int rc = ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&*addr), sizeof *addr);
  ::umask(old_mask);
  if (rc != 0 || ::listen(listen_fd_, 16) != 0)
    return std::unexpected("Socket nicht nutzbar: " + errno_text());
  return Role::Primary;
}

std::expected<void, std::string> SingleInstance::forward(const ForwardedStart& start) const {
  auto addr = socket_address(socket_path_);
  if (!addr) return std::unexpected(addr.error());
  // The primary may hold the lock a moment before it listens.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(errno_text());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0) {
      timeval tv{5, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      std::uint32_t count = static_cast<std::uint32_t>(start.args.size() + 1);
      bool ok = write_all(fd, &count, sizeof count) && write_string(fd, start.cwd);
      for (const auto& a : start.args) ok = ok && write_string(fd, a);
      char ack = 0;
      ok = ok && read_all(fd, &ack, 1) && ack == 1;
      ::close(fd);
      if (ok) return {};
      return std::unexpected(std::string("Die laufende Instanz hat nicht geantwortet"));
    }
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::unexpected(std::string("Die laufende Instanz ist nicht erreichbar"));
}

std::optional<ForwardedStart> SingleInstance::accept_one() const {
  int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return std::nullopt;
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
    ::close(fd);
    return std::nullopt;
  }
  timeval tv{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ForwardedStart start;
  std::uint32_t count = 0;
  bool ok = read_all(fd, &count, sizeof count) && count >= 1 && count <= kMaxArgs &&
            read_string(fd, start.cwd);
  for (std::uint32_t i = 1; ok && i < count; ++i) {
    std::string arg;
    ok = read_string(fd, arg);
    start.args.push_back(std::move(arg));
  }
  if (ok) {
    char ack = 1;
    write_all(fd, &ack, 1);
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return start;
}
