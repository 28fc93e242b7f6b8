// libFuzzer target: the key-value reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "library/vdf.h"

namespace {
size_t walk(const VdfNode& node, size_t depth) {
  size_t n = 1;
  if (depth > kVdfMaxDepth + 1) __builtin_trap();  // the depth limit must hold
  for (const VdfEntry& e : node.entries()) n += walk(e.value, depth + 1);
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  VdfNode root = parse_vdf(text);
  walk(root, 0);
  (void)vdf_find_path(root, {"AppState", "appid"});
  return 0;
}
