// libFuzzer target: the Epic manifest, catalogue cache and Legendary parsers on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "library/epic_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)parse_epic_manifest(bytes);
  (void)parse_catalog_cache(bytes);
  (void)parse_legendary_installed(bytes);
  (void)parse_legendary_metadata(bytes);
  return 0;
}
