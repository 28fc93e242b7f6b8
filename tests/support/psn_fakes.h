#pragma once
// Stand-ins for the PlayStation tests: credential entries in memory (with failures on demand),
// a fake account service and web API on the loopback HTTPS server, and a private Secret Service
// (dbus-daemon plus an unlocked gnome-keyring-daemon) for the real keyring.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/app_error.h"
#include "psn/psn_client.h"
#include "psn/secret_store.h"
#include "support/fake_web_server.h"
#include "support/temp_dir.h"

class MemoryEntries final : public CredentialEntries {
 public:
  AppResult<std::optional<std::string>> read(const std::string& service, const std::string& entry) override;
  AppResult<void> write(const std::string& service, const std::string& entry, const std::string& text) override;
  AppResult<bool> erase(const std::string& service, const std::string& entry) override;

  std::map<std::string, std::string> entries() const;  // "service/entry" → text
  void put(const std::string& service, const std::string& entry, const std::string& text);
  std::vector<std::string> erased() const;  // entry names in erase order
  std::optional<std::string> fail_with;     // every operation fails with this text
  // The change (write or erase) of this number, counted from 0 over the object's life, fails
  // with "Schlüsselbund gesperrt"; the others work.
  std::optional<std::size_t> fail_change;
  std::size_t changes() const;  // writes and erases tried so far

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> entries_;
  std::vector<std::string> erased_;
  std::size_t changes_ = 0;
  // Counts a change; false when it is the one that fails.
  bool change_allowed();
};

// The hosts of the fake: account service below "/account/api/authz/v3/oauth", API below "/api".
PsnSettings fake_psn_settings(const FakeWebServer& server);

// A signed-in account's replies: authorize (302 with code "abc123"), token, profile
// ("FakeOnline"), one page of games, trophies, an offline presence, and cover images.
void serve_psn_account(FakeWebServer& server);
nlohmann::json fake_game(const std::string& id, const std::string& name, const std::string& category,
                         const std::string& duration, const std::string& image_url = "");
nlohmann::json fake_trophy(const std::string& id, const std::string& name, const std::string& platform, int earned);
FakeReply json_reply(const nlohmann::json& body, int status = 200);
// A presence reply: online with a game, or offline.
nlohmann::json fake_presence(std::optional<std::string> game_id, const std::string& name = "",
                             const std::string& format = "PS5");
inline constexpr const char* kFakeNpsso = "NPSSOvalue0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";

// A session bus of its own with an unlocked keyring; DBUS_SESSION_BUS_ADDRESS points at it while
// it lives. `error()` says why not when the programs are missing.
class PrivateKeyring {
 public:
  PrivateKeyring();
  ~PrivateKeyring();
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;
  const std::string& error() const { return error_; }

 private:
  TempDir home_;
  pid_t bus_pid_ = -1;
  pid_t keyring_pid_ = -1;
  std::string error_;
  std::optional<std::string> old_address_;
};
