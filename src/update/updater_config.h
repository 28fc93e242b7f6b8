#pragma once
// What the updater is built from: the manifest endpoints (tried in order), the minisign public
// key (Base64 of its two-line key file), the manifest's target keys for this system, where the
// installer is written and how the program starts itself again. The built-in values are the
// release ones; a run under WebDriver automation may point them elsewhere (see
// `apply_automation_overrides`).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kUpdateEndpoints[] = {
    "https://quellarc.example/updates/latest.json",
    "https://updates.tavrenco.example/updates/latest.json",
};
inline constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNjgxMDg4Q0NBNEJBODgwOQpSV1FKaUxxa3pJZ1FhSmlSQ1NwSEdOSEg4SDNI"
    "R3ZSTlpYUzEwTEdEN05iVXcyVldJcTZmK0VqZgo=";
// The installer first, then the plain program archive key, as release tooling names them.
inline constexpr std::string_view kUpdateTargetKeys[] = {"linux-x86_64-installer", "linux-x86_64"};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string public_key;
  std::vector<std::string> target_keys;
  std::string current_version;              // the running program's version
  std::optional<std::string> ca_file;       // authorities for the update hosts; system's when unset
  std::uint64_t max_installer_bytes = 512ull << 20;
  // Folders tried in order for the private folder that receives the installer.
  std::vector<std::filesystem::path> installer_bases;
  // The program's own start arguments (after its name), handed to the installer and used when the
  // program has to start itself again.
  std::vector<std::string> program_args;
  std::filesystem::path self_exe = "/proc/self/exe";
};

// The release configuration for a program started with `args`: the temporary folder
// ($TMPDIR, else /tmp) first, the user's cache folder second.
UpdaterConfig default_updater_config(std::vector<std::string> args);

// Under automation: ORRELIN_UPDATE_ENDPOINTS (blank-separated URLs), ORRELIN_UPDATE_PUBKEY and
// ORRELIN_UPDATE_CA_FILE replace the endpoints, the key and the authorities when set.
void apply_automation_overrides(UpdaterConfig& config, const std::function<std::optional<std::string>(const char*)>& getenv);
