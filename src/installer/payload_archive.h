#pragma once
// The installer's payload: a plain ustar archive of regular files, compressed as one zstd frame
// that states its size, appended to the installer program and followed by a trailer "QLRCPAY3" ‖
// offset (u64 LE) ‖ size (u64 LE) ‖ SHA-256 of every byte of the file before that hash (program,
// payload and the trailer's own fields), so a change anywhere in the file shows. Readers accept
// only relative paths without ".." and regular files (folders are implied); links and device
// entries make the archive damaged, and so does a frame that is cut, corrupt, followed by other
// bytes or larger than kPayloadMaxBytes once unpacked.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_error.h"

struct ArchiveEntry {
  std::string path;  // relative, '/'-separated
  std::string data;
  bool executable = false;
};

inline constexpr std::string_view kPayloadMagic = "QLRCPAY3";
// What every trailer's magic starts with, of this format and of others before or after it.
inline constexpr std::string_view kPayloadMagicFamily = "QLRCPAY";
inline constexpr std::size_t kPayloadTrailerSize = 8 + 8 + 8 + 32;
// The unpacked archive: far above the program with its notices, far below what a machine holds.
inline constexpr std::size_t kPayloadMaxBytes = std::size_t{512} << 20;

// Refuses an entry the ustar header cannot hold as it is: a path that is not safe (below) or
// longer than 99 bytes, a file of 8 GiB or more.
AppResult<std::string> write_archive(const std::vector<ArchiveEntry>& entries);
AppResult<std::vector<ArchiveEntry>> read_archive(std::string_view bytes);
// Whether a path may be written below the target folder: relative, UTF-8, no "." or ".." part, no
// control character.
bool is_safe_entry_path(std::string_view path);

// The archive of `entries` as carried: one zstd frame.
AppResult<std::string> pack_payload(const std::vector<ArchiveEntry>& entries);
// The files of a carried payload; the error says why it was refused.
AppResult<std::vector<ArchiveEntry>> unpack_payload(std::string_view payload, std::size_t max_bytes = kPayloadMaxBytes);

std::array<std::uint8_t, 32> sha256_of(std::string_view bytes);
// The whole installer file: the program, the payload and the trailer.
std::string packed_installer(std::string_view program, std::string_view payload);
// The verified payload carried by the installer file `self`: Missing when the file has no
// trailer (the uninstaller), Damaged when any byte differs from what was packed, OtherFormat
// when the trailer is of an installer format this program does not read.
enum class PayloadError { Missing, Damaged, OtherFormat };
std::expected<std::string, PayloadError> read_payload(const std::filesystem::path& self);
// The same for the installer file's bytes: a view into `file`.
std::expected<std::string_view, PayloadError> find_payload(std::string_view file);
