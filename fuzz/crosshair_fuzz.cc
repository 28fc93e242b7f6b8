// libFuzzer target: the stored crosshair look, read at every start from the settings. Whatever
// reads, once repaired, must write a text that reads back to the same look.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "crosshair/crosshair_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = read_crosshair_config_text(text);
  if (!read) return 0;
  const CrosshairConfig repaired = sanitize_crosshair_config(*read);
  auto back = read_crosshair_config_text(serialize_crosshair_config(repaired));
  if (!back || !(sanitize_crosshair_config(*back) == repaired)) std::abort();
  return 0;
}
