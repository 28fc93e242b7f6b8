#pragma once
// Where the PlayStation sign-in is kept between runs: one text, stored, loaded and deleted.
// CredentialStore spreads it over entries of the desktop's Secret Service (one entry per
// 1,000-character piece plus a count entry). There is no fallback to a file: without a keyring
// every operation fails with the keyring's own error text.
//
// A store never leaves the sign-in half written: while a text is stored, the new one is written
// beside it as a second copy (entries "<user>-next-…") and takes over when its count is whole and
// the old count is gone; only then are the user's own entries rewritten and the copy removed. A
// store that fails therefore leaves the previous text loadable, and one that reports success has
// the new text loadable. `load` reads the user's own entries, and the copy while they have no count.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/app_error.h"

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual AppResult<void> store(const std::string& text) = 0;
  // None when nothing (or only part of something) is stored.
  virtual AppResult<std::optional<std::string>> load() = 0;
  virtual AppResult<void> remove() = 0;
};

// Single entries, addressed by service and entry name.
class CredentialEntries {
 public:
  virtual ~CredentialEntries() = default;
  virtual AppResult<std::optional<std::string>> read(const std::string& service, const std::string& entry) = 0;
  // Creates or replaces.
  virtual AppResult<void> write(const std::string& service, const std::string& entry, const std::string& text) = 0;
  // True when an entry was there; a missing one is no error.
  virtual AppResult<bool> erase(const std::string& service, const std::string& entry) = 0;
};

// The entries of the Secret Service (libsecret) on the session bus.
std::shared_ptr<CredentialEntries> secret_service_entries();

inline constexpr const char* kDamagedCredentialText = "Beschädigter Eintrag im Schlüsselbund des Systems";
inline constexpr std::size_t kCredentialPieceChars = 1000;

class CredentialStore final : public SecretStore {
 public:
  CredentialStore(std::shared_ptr<CredentialEntries> entries, std::string service, std::string user);
  AppResult<void> store(const std::string& text) override;
  AppResult<std::optional<std::string>> load() override;
  AppResult<void> remove() override;

  std::string piece_name(uint64_t n) const;
  std::string count_name() const;

 private:
  // The entries of one copy, named after `prefix`: the user name, or the user name + "-next".
  using Result = AppResult<void>;
  AppResult<std::optional<std::string>> read_count(const std::string& prefix);
  AppResult<std::optional<std::string>> load_copy(const std::string& prefix, const std::string& count_text);
  Result write_copy(const std::string& prefix, const std::vector<std::string>& pieces);
  Result erase_pieces(const std::string& prefix, uint64_t from, uint64_t count);
  Result erase_copy(const std::string& prefix, std::optional<uint64_t> count);

  std::shared_ptr<CredentialEntries> entries_;
  std::string service_;
  std::string user_;
  std::string next_;
};

// Pieces of at most `chars` code points of UTF-8 text.
std::vector<std::string> split_into_pieces(const std::string& text, std::size_t chars);
