#pragma once
// The downloaded installer on disk: a folder of our own made by mkdtemp (0700, never an
// existing one) and the file created inside it exclusively, without following links, mode
// 0700. A folder on a file system mounted noexec is given up for the next base folder.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct PrivateInstaller {
  std::filesystem::path folder;
  std::filesystem::path file;
};

// Writes `bytes` as `file_name` into a new private folder below the first usable base (a
// missing base is created, 0700). The error names the last failure; nothing is left behind.
std::expected<PrivateInstaller, std::string> write_private_installer(std::span<const std::uint8_t> bytes,
                                                                     std::string_view file_name,
                                                                     const std::vector<std::filesystem::path>& bases);

// Removes the file and the folder that write_private_installer made, and nothing else.
void remove_private_installer(const PrivateInstaller& installer);
