#pragma once
// One game found by a library scan: the input row of the library store.
#include <cstdint>
#include <string>

struct LibraryGame {
  uint32_t app_id = 0;
  std::string name{};
  std::string install_dir{};
  std::string install_path{};
  std::string library_path{};
  uint32_t state_flags = 0;  // bit value 4: completely installed
  uint64_t size_on_disk = 0;

  bool operator==(const LibraryGame&) const = default;
};
