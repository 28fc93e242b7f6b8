// libFuzzer target: what the updater reads from the network: the manifest, the versions in it,
// and minisign signature and key files.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/manifest.h"
#include "update/minisign.h"
#include "update/semver.h"

namespace {

// Any well-formed minisign public-key file (Base64) will do: the signatures fed here are junk.
constexpr std::string_view kFuzzPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNjgxMDg4Q0NBNEJBODgwOQpSV1FKaUxxa3pJZ1FhSmlSQ1NwSEdOSEg4SDNI"
    "R3ZSTlpYUzEwTEdEN05iVXcyVldJcTZmK0VqZgo=";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto m = parse_update_manifest(bytes)) (void)select_download(*m, {"linux-x86_64-installer", "linux-x86_64"});
  if (auto v = parse_semver(bytes)) (void)compare_semver(*v, *v);
  (void)is_rfc3339_date_time(bytes);
  static const auto key = parse_minisign_public_key(kFuzzPublicKey);
  (void)verify_minisign({data, size}, bytes, *key);
  (void)parse_minisign_public_key(bytes);
  return 0;
}
