// libFuzzer target: what the installer reads from its own file: the trailer, the zstd frame it
// points to and the archive inside.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "installer/payload_archive.h"

namespace {

// Inputs are at most 64 KiB; a frame may still claim far more than that.
constexpr std::size_t kFuzzMaxBytes = std::size_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto payload = find_payload(bytes)) (void)unpack_payload(*payload, kFuzzMaxBytes);
  (void)unpack_payload(bytes, kFuzzMaxBytes);
  (void)read_archive(bytes);
  return 0;
}
