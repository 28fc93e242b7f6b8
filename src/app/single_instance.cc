/*
 * Keeps one running instance per runtime folder and per data folder, and hands a later start's
 * working folder and arguments to the running one over a Unix socket. SingleInstance takes an
 * flock on a lock file and listens on a socket beside it; a secondary calls forward, and the
 * primary reads each connection with accept_one. DataFolderLock locks a file in the data folder
 * and writes its pid and socket path there, so a second start can read them and forward;
 * claim_data_folder turns that into an exit code or lets the start go on. A message is a 32-bit
 * count, then length-prefixed strings, answered with the byte 1.
 */
#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "base/log.h"

namespace fs = std::filesystem;

namespace {

// Bounds on what accept_one takes from a peer: at most kMaxArgs strings including the working
// folder, each at most kMaxArgBytes bytes.
constexpr std::uint32_t kMaxArgs = 1024;
constexpr std::uint32_t kMaxArgBytes = 65536;

std::string errno_text() { return std::strerror(errno); }

bool write_all(int fd, const void* data, size_t size) {
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL makes a closed peer yield an error instead of SIGPIPE; partial sends advance
    // the pointer and loop.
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
    // recv returning 0 means the peer closed before size bytes arrived, which counts as failure; a
    // receive timeout set on the socket also ends here.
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
  // The length is checked before resize, so a peer cannot make the reader allocate more than
  // kMaxArgBytes.
  if (!read_all(fd, &len, sizeof len) || len > kMaxArgBytes) return false;
  out.resize(len);
  return read_all(fd, out.data(), len);
}

AppResult<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string s = path.string();
  // sun_path must hold the path plus its terminating zero, so a path of exactly sizeof sun_path
  // characters is refused.
  if (s.size() >= sizeof addr.sun_path) return message_error("Socket-Pfad zu lang: " + s);
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return addr;
}

constexpr int kConnectAttempts = 100;
constexpr auto kConnectPause = std::chrono::milliseconds(20);
constexpr const char* kNoAnswer = "Die laufende Instanz hat nicht geantwortet";

enum class Sent { Yes, NoConnection, NoAnswer };

Sent send_start(const sockaddr_un& addr, const ForwardedStart& start) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Sent::NoConnection;
  // NoConnection covers a socket that does not exist yet or has no listener; callers retry it,
  // while any failure after connecting is NoAnswer and ends at once.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return Sent::NoConnection;
  }
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::uint32_t count = static_cast<std::uint32_t>(start.args.size() + 1);
  bool ok = write_all(fd, &count, sizeof count) && write_string(fd, start.cwd);
  for (const auto& a : start.args) ok = ok && write_string(fd, a);
  char ack = 0;
  ok = ok && read_all(fd, &ack, 1) && ack == 1;
  ::close(fd);
  return ok ? Sent::Yes : Sent::NoAnswer;
}

// What the holder of the data-folder lock announces: "<pid>\n<socket>\n" (socket may be empty).
struct Holder {
  std::string pid;
  fs::path socket;
};

std::optional<Holder> read_holder(const fs::path& lock_file) {
  int fd = ::open(lock_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[4096];
  ssize_t n;
  while (text.size() < 65536 && (n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  // Only a complete announcement counts; the holder may be writing it right now.
  const auto first = text.find('\n');
  if (first == std::string::npos) return std::nullopt;
  const auto second = text.find('\n', first + 1);
  if (second == std::string::npos) return std::nullopt;
  // For "123\n/run/x.sock\n" pid is "123" and socket "/run/x.sock"; "123\n\n" gives an empty
  // socket.
  return Holder{text.substr(0, first), text.substr(first + 1, second - first - 1)};
}

// Said before the set-up hook installs the log: to standard error and, when the log folder is
// there, as one line of the log.
void report_start_end(const fs::path& data_dir, std::string_view level, const std::string& text) {
  std::fprintf(stderr, "orrelin: %s\n", text.c_str());
  // Writes through the installed log if there is one; otherwise it installs the log file only for
  // this line and removes it again.
  if (log_target_path()) {
    log_line(level, text);
  } else if (log_install(data_dir / "logs" / "orrelin.log")) {
    log_line(level, text);
    log_uninstall();
  }
}

}  // namespace

AppResult<fs::path> instance_runtime_dir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A set, absolute XDG_RUNTIME_DIR is used as is; otherwise a per-user folder orrelin-<uid> under
  // TMPDIR or /tmp is created with mode 0700.
  if (runtime && *runtime && fs::path(runtime).is_absolute()) return fs::path(runtime);
  const char* tmp = std::getenv("TMPDIR");
  fs::path base = (tmp && *tmp) ? fs::path(tmp) : fs::path("/tmp");
  fs::path dir = base / ("orrelin-" + std::to_string(::getuid()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return message_error("Ordner " + dir.string() + " nicht anlegbar: " + errno_text());
  struct stat st {};
  // lstat does not follow links, so a symlink, or a folder owned by another user or open to group
  // or others, is refused.
  if (::lstat(dir.c_str(), &st) != 0) return message_error(errno_text());
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return message_error("Ordner " + dir.string() + " gehört nicht uns allein");
  return dir;
}

SingleInstance::~SingleInstance() {
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

AppResult<SingleInstance::Role> SingleInstance::acquire(const fs::path& dir, const std::string& name) {
  const fs::path lock_path = dir / (name + ".lock");
  socket_path_ = dir / (name + ".sock");
  auto addr = socket_address(socket_path_);
  if (!addr) return std::unexpected(addr.error());

  // The descriptor is kept for the object's lifetime; closing it in the destructor releases the
  // flock.
  lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) return message_error("Sperrdatei nicht öffenbar: " + errno_text());
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Role::Secondary;
    return message_error("Sperrdatei nicht sperrbar: " + errno_text());
  }
  // We hold the lock, so a socket left by a crashed instance is safe to replace.
  ::unlink(socket_path_.c_str());
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd_ < 0) return message_error(errno_text());
  // The socket file is created under umask 077 so only the owner can connect; the old mask is
  // restored right after bind.
  mode_t old_mask = ::umask(077);
  int rc = ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&*addr), sizeof *addr);
  ::umask(old_mask);
  if (rc != 0 || ::listen(listen_fd_, 16) != 0) return message_error("Socket nicht nutzbar: " + errno_text());
  return Role::Primary;
}

AppResult<void> SingleInstance::forward(const ForwardedStart& start) const {
  auto addr = socket_address(socket_path_);
  if (!addr) return std::unexpected(addr.error());
  // The primary may hold the lock a moment before it listens.
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    switch (send_start(*addr, start)) {
      case Sent::Yes:
        return {};
      case Sent::NoAnswer:
        return message_error(kNoAnswer);
      case Sent::NoConnection:
        break;
    }
    std::this_thread::sleep_for(kConnectPause);
  }
  return message_error("Die laufende Instanz ist nicht erreichbar");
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
  // One second per read keeps a silent peer from blocking the caller for long.
  timeval tv{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ForwardedStart start;
  std::uint32_t count = 0;
  // count must be at least 1 for the working folder and at most kMaxArgs; each further string
  // becomes an argument.
  bool ok = read_all(fd, &count, sizeof count) && count >= 1 && count <= kMaxArgs && read_string(fd, start.cwd);
  for (std::uint32_t i = 1; ok && i < count; ++i) {
    std::string arg;
    ok = read_string(fd, arg);
    start.args.push_back(std::move(arg));
  }
  // The acknowledgement is sent only after every string was read, so a sender that receives it
  // knows the whole start arrived.
  if (ok) {
    char ack = 1;
    write_all(fd, &ack, 1);
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return start;
}

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

AppResult<DataFolderLock::Role> DataFolderLock::acquire(const fs::path& data_dir, const fs::path& socket) {
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  if (ec) return message_error("Datenordner " + data_dir.string() + " nicht anlegbar: " + ec.message());
  path_ = data_dir / kDataLockFileName;
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return message_error("Sperrdatei " + path_.string() + " nicht öffenbar: " + errno_text());
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd_);
    fd_ = -1;
    // On a held lock the descriptor is closed and Taken returned; for other flock errors errno is
    // restored before formatting, because close may change it.
    if (err == EWOULDBLOCK) return Role::Taken;
    errno = err;
    return message_error("Sperrdatei " + path_.string() + " nicht sperrbar: " + errno_text());
  }
  // An announcement that cannot be written only costs a later start its hand-over.
  const std::string text = std::to_string(::getpid()) + "\n" + socket.string() + "\n";
  // The file is emptied before writing so no tail of a longer old announcement remains.
  if (::ftruncate(fd_, 0) == 0) (void)!::pwrite(fd_, text.data(), text.size(), 0);
  return Role::Owner;
}

AppResult<void> DataFolderLock::forward_to_holder(const ForwardedStart& start) const {
  std::string why = "sie hat sich nicht gemeldet";
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    // Read afresh each time: a holder that just took over a crashed one rewrites the file.
    if (auto holder = read_holder(path_)) {
      if (holder->socket.empty()) {
        why = "sie nimmt keine Übergabe an (Prozess " + holder->pid + ")";
      } else if (auto addr = socket_address(holder->socket); !addr) {
        why = addr.error().display();
      } else {
        switch (send_start(*addr, start)) {
          case Sent::Yes:
            return {};
          case Sent::NoAnswer:
            return message_error(kNoAnswer);
          case Sent::NoConnection:
            why = "Socket " + holder->socket.string() + " nicht erreichbar (Prozess " + holder->pid + ")";
        }
      }
    }
    std::this_thread::sleep_for(kConnectPause);
  }
  return message_error("Die laufende Instanz ist nicht erreichbar: " + why);
}

std::optional<int> claim_data_folder(DataFolderLock& lock, const fs::path& data_dir, const fs::path& socket,
                                     const ForwardedStart& start) {
  auto held = lock.acquire(data_dir, socket);
  if (!held) {
    report_start_end(data_dir, "ERROR",
                     "Quellarc startet nicht, weil der Datenordner nicht gesperrt werden kann (" +
                         held.error().display() + "). So schreiben nie zwei Programme in dieselbe Datenbank.");
    return 1;
  }
  // nullopt tells the caller to go on starting as owner; otherwise the value is the exit code: 0
  // when the running instance took the start, 1 when locking or forwarding failed.
  if (*held == DataFolderLock::Role::Owner) return std::nullopt;
  auto forwarded = lock.forward_to_holder(start);
  if (forwarded) {
    report_start_end(data_dir, "INFO",
                     "Quellarc läuft bereits mit diesem Datenordner – das laufende Fenster wird angezeigt");
    return 0;
  }
  report_start_end(data_dir, "WARN",
                   "Quellarc läuft bereits mit diesem Datenordner, ist aber nicht erreichbar (" +
                       forwarded.error().display() + "). Dieser Start wird beendet.");
  return 1;
}
