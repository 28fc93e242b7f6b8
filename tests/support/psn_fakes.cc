/*
 * Test doubles for the PSN code. MemoryEntries is an in-memory secret store that can be made to
 * fail. fake_psn_settings and serve_psn_account point the client at a FakeWebServer and load it
 * with account, game list, trophy, presence and cover replies. PrivateKeyring starts a private
 * D-Bus session bus and a gnome-keyring daemon in a temporary home. The MemoryEntries methods lock
 * one mutex, and change_allowed runs under it.
 */
#include "support/psn_fakes.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

extern char** environ;

// Keys are the service and entry joined by a slash. A set fail_with makes every read, write and
// erase fail with that text before anything else is checked.
AppResult<std::optional<std::string>> MemoryEntries::read(const std::string& service, const std::string& entry) {
  std::lock_guard lock(mutex_);
  if (fail_with) return io_error(*fail_with);
  auto it = entries_.find(service + "/" + entry);
  if (it == entries_.end()) return std::optional<std::string>();
  return std::optional<std::string>(it->second);
}

// Counts every change attempt that gets past fail_with, including the refused one, and refuses
// only the attempt whose zero-based index equals fail_change. Example: with fail_change 1, the
// first write succeeds, the second fails and the third succeeds.
bool MemoryEntries::change_allowed() { return changes_++ != fail_change; }

std::size_t MemoryEntries::changes() const {
  std::lock_guard lock(mutex_);
  return changes_;
}

AppResult<void> MemoryEntries::write(const std::string& service, const std::string& entry, const std::string& text) {
  std::lock_guard lock(mutex_);
  if (fail_with) return io_error(*fail_with);
  if (!change_allowed()) return io_error("Schlüsselbund gesperrt");
  entries_[service + "/" + entry] = text;
  return {};
}

AppResult<bool> MemoryEntries::erase(const std::string& service, const std::string& entry) {
  std::lock_guard lock(mutex_);
  if (fail_with) return io_error(*fail_with);
  if (!change_allowed()) return io_error("Schlüsselbund gesperrt");
  // The entry name is recorded without its service, even when nothing was stored. The result tells
  // whether a stored entry was removed.
  erased_.push_back(entry);
  return entries_.erase(service + "/" + entry) > 0;
}

std::map<std::string, std::string> MemoryEntries::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

// Seeds an entry without the fail_with check or the change count, so setup does not use up
// fail_change.
void MemoryEntries::put(const std::string& service, const std::string& entry, const std::string& text) {
  std::lock_guard lock(mutex_);
  entries_[service + "/" + entry] = text;
}

std::vector<std::string> MemoryEntries::erased() const {
  std::lock_guard lock(mutex_);
  return erased_;
}

PsnSettings fake_psn_settings(const FakeWebServer& server) {
  PsnSettings s = default_psn_settings();
  s.account_base_url = server.base() + "/account/api/authz/v3/oauth";
  s.api_base_url = server.base() + "/api";
  s.client_id = "test-client";
  s.client_credentials = "dGEblK1ngNccjkZ2zQGejY5wESLcLFU=";
  s.redirect_uri = "test.scheme://redirect";
  return s;
}

FakeReply json_reply(const nlohmann::json& body, int status) {
  return FakeReply{status, body.dump(), "application/json", {}, {}};
}

nlohmann::json fake_game(const std::string& id, const std::string& name, const std::string& category,
                         const std::string& duration, const std::string& image_url) {
  nlohmann::json g = {{"titleId", id},
                      {"name", name},
                      {"localizedName", name},
                      {"category", category},
                      {"playCount", 3},
                      {"playDuration", duration},
                      {"firstPlayedDateTime", "2023-01-02T03:04:05Z"},
                      {"lastPlayedDateTime", "2023-02-03T04:05:06.789Z"},
                      {"concept", {{"id", 1000}}}};
  if (!image_url.empty()) g["imageUrl"] = image_url;
  return g;
}

nlohmann::json fake_trophy(const std::string& id, const std::string& name, const std::string& platform, int earned) {
  return {{"npCommunicationId", id},
          {"trophyTitleName", name},
          {"trophyTitlePlatform", platform},
          {"progress", 50},
          {"earnedTrophies", {{"bronze", earned}, {"silver", 1}}},
          {"definedTrophies", {{"bronze", 40}, {"silver", 10}, {"gold", 3}, {"platinum", 1}}}};
}

nlohmann::json fake_presence(std::optional<std::string> game_id, const std::string& name, const std::string& format) {
  // No game id gives an offline presence with no title list. A game id adds a single title entry
  // in the given format.
  nlohmann::json p = {{"primaryPlatformInfo", {{"onlineStatus", game_id ? "online" : "offline"}, {"platform", "PS5"}}}};
  if (game_id) p["gameTitleInfoList"] = {{{"npTitleId", *game_id}, {"titleName", name}, {"format", format}}};
  return {{"basicPresence", p}};
}

void serve_psn_account(FakeWebServer& server) {
  FakeReply redirect{302, "", "text/plain", {{"Location", "test.scheme://redirect?code=abc123&cid=x"}}, {}};
  server.set_path("/account/api/authz/v3/oauth/authorize", redirect);
  server.set_path("/account/api/authz/v3/oauth/token", json_reply({{"access_token", "access-1"},
                                                                   {"refresh_token", "refresh-1"},
                                                                   {"expires_in", 3600},
                                                                   {"refresh_token_expires_in", 5184000}}));
  server.set_path("/api/userProfile/v1/internal/users/me/profiles", json_reply({{"onlineId", "FakeOnline"}}));
  const std::string cover = server.base() + "/covers/";
  // Three titles: two share a name in different categories and each has a cover served below, and
  // one has no cover. Durations are ISO 8601 periods, such as PT12H3M4S for 12 h 3 min 4 s.
  server.set_path("/api/gamelist/v2/users/me/titles",
                  json_reply({{"titles",
                               {fake_game("PPSA01", "Astro Trip", "ps5_native_game", "PT12H3M4S", cover + "astro.png"),
                                fake_game("CUSA02", "Astro Trip", "ps4_game", "PT1H", cover + "astro4.jpg"),
                                fake_game("CUSA03", "Kart Racer", "ps4_game", "P1DT1H")}},
                              {"totalItemCount", 3}}));
  server.set_path(
      "/api/trophy/v1/users/me/trophyTitles",
      json_reply({{"trophyTitles",
                   {fake_trophy("NPWR1", "Astro Trip", "PS5", 7), fake_trophy("NPWR2", "Kart Racer", "PS4", 2),
                    fake_trophy("NPWR3", "Unknown Game", "PS4", 1)}},
                  {"totalItemCount", 3}}));
  server.set_path("/api/userProfile/v1/internal/users/me/basicPresences", json_reply(fake_presence(std::nullopt)));
  server.set_path("/covers/astro.png", image_reply(fake_png()));
  server.set_path("/covers/astro4.jpg", image_reply(fake_jpeg()));
}

namespace {

// Redirects stdin or stdout only for a descriptor of 0 or more. posix_spawnp searches PATH and
// passes this process's environment. Returns -1 when spawning fails.
pid_t spawn(const std::vector<std::string>& argv, int stdin_fd, int stdout_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Sends SIGTERM, then calls waitpid so the child is reaped. A pid of 0 or below, as left by a
// failed spawn, is ignored.
void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace

PrivateKeyring::PrivateKeyring() {
  if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) old_address_ = old;
  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the children; only the dup2 copy made on descriptor 0 or
  // 1 survives the exec.
  if (pipe2(out, O_CLOEXEC) != 0) {
    error_ = "pipe";
    return;
  }
  bus_pid_ = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, -1, out[1]);
  // Closing the parent's write end right away makes the read below hit end of file if the daemon
  // exits without printing.
  close(out[1]);
  if (bus_pid_ < 0) {
    close(out[0]);
    error_ = "dbus-daemon fehlt";
    return;
  }
  std::string address;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') address += c;
  close(out[0]);
  if (address.empty()) {
    error_ = "dbus-daemon gab keine Adresse";
    return;
  }
  // These are set before the keyring daemon is spawned, so it inherits the private bus and
  // temporary data and runtime folders under home_.
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  setenv("XDG_DATA_HOME", (home_.path() / "data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", home_.path().c_str(), 1);
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) {
    error_ = "pipe";
    return;
  }
  keyring_pid_ = spawn({"gnome-keyring-daemon", "--foreground", "--components=secrets", "--unlock"}, in[0], -1);
  close(in[0]);
  if (keyring_pid_ < 0) {
    close(in[1]);
    error_ = "gnome-keyring-daemon fehlt";
    return;
  }
  (void)!write(in[1], "test", 4);
  close(in[1]);
  // Ready once the service name is owned on the bus.
  for (int i = 0; i < 100; ++i) {
    // Polls up to 100 times at 50 ms intervals, about five seconds, until org.freedesktop.secrets
    // has an owner on the bus. On success the constructor returns without setting error_.
    const std::string probe =
        "dbus-send --session --print-reply --dest=org.freedesktop.DBus / "
        "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null "
        "| grep -q 'boolean true'";
    if (std::system(probe.c_str()) == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  error_ = "Schlüsselbund startete nicht";
}

PrivateKeyring::~PrivateKeyring() {
  // Stops the keyring daemon before the bus it uses, then restores the earlier bus address or
  // removes it.
  stop(keyring_pid_);
  stop(bus_pid_);
  if (old_address_)
    setenv("DBUS_SESSION_BUS_ADDRESS", old_address_->c_str(), 1);
  else
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}
