#pragma once
// The installer's payload: a plain ustar archive of regular files, appended to the installer
// program and followed by a trailer "QLRCPAY2" ‖ offset (u64 LE) ‖ size (u64 LE) ‖ SHA-256 of
// every byte of the file before that hash (program, archive and the trailer's own fields), so a
// change anywhere in the file shows. Readers accept only relative paths without ".." and regular
// files (folders are implied); links and device entries make the archive damaged.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct ArchiveEntry {
  std::string path;  // relative, '/'-separated
  std::string data;
  bool executable = false;
};

inline constexpr std::string_view kPayloadMagic = "QLRCPAY2";
inline constexpr std::size_t kPayloadTrailerSize = 8 + 8 + 8 + 32;

std::string write_archive(const std::vector<ArchiveEntry>& entries);
std::expected<std::vector<ArchiveEntry>, std::string> read_archive(std::string_view bytes);
// Whether a path may be written below the target folder.
bool is_safe_entry_path(std::string_view path);

std::array<std::uint8_t, 32> sha256_of(std::string_view bytes);
// The whole installer file: the program, the archive and the trailer.
std::string packed_installer(std::string_view program, std::string_view archive);
// The verified archive bytes carried by the installer file `self`: Missing when the file has no
// trailer (the uninstaller), Damaged when any byte differs from what was packed.
enum class PayloadError { Missing, Damaged };
std::expected<std::string, PayloadError> read_payload(const std::filesystem::path& self);
