#include "installer/payload_archive.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

constexpr std::size_t kBlock = 512;

void put_octal(char* field, std::size_t width, std::uint64_t value) {
  // width-1 digits and a NUL.
  std::string digits(width - 1, '0');
  for (std::size_t i = width - 1; i-- > 0 && value;) {
    digits[i] = static_cast<char>('0' + (value & 7));
    value >>= 3;
  }
  std::memcpy(field, digits.data(), width - 1);
  field[width - 1] = '\0';
}

std::expected<std::uint64_t, std::string> get_octal(const char* field, std::size_t width) {
  std::uint64_t v = 0;
  std::size_t i = 0;
  while (i < width && field[i] == ' ') ++i;
  bool any = false;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
    if (v >> 60) return std::unexpected("Zahl zu groß");
    v = (v << 3) | static_cast<std::uint64_t>(field[i] - '0');
    any = true;
  }
  for (; i < width; ++i)
    if (field[i] != '\0' && field[i] != ' ') return std::unexpected("ungültige Zahl");
  if (!any) return std::unexpected("ungültige Zahl");
  return v;
}

unsigned header_checksum(const unsigned char* h) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : h[i];
  return sum;
}

std::string field_text(const char* f, std::size_t width) {
  return std::string(f, strnlen(f, width));
}

void put_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

std::uint64_t get_u64(const char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

}  // namespace

bool is_safe_entry_path(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.back() == '/') return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    start = end + 1;
  }
  return true;
}

std::string write_archive(const std::vector<ArchiveEntry>& entries) {
  std::string out;
  for (const auto& e : entries) {
    char h[kBlock] = {};
    std::memcpy(h, e.path.data(), std::min<std::size_t>(e.path.size(), 99));
    put_octal(h + 100, 8, e.executable ? 0755 : 0644);
    put_octal(h + 108, 8, 0);
    put_octal(h + 116, 8, 0);
    put_octal(h + 124, 12, e.data.size());
    put_octal(h + 136, 12, 0);
    h[156] = '0';
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    put_octal(h + 148, 7, header_checksum(reinterpret_cast<unsigned char*>(h)));
    h[155] = ' ';
    out.append(h, kBlock);
    out += e.data;
    out.append((kBlock - e.data.size() % kBlock) % kBlock, '\0');
  }
  out.append(2 * kBlock, '\0');
  return out;
}

std::expected<std::vector<ArchiveEntry>, std::string> read_archive(std::string_view bytes) {
  std::vector<ArchiveEntry> out;
  std::size_t pos = 0;
  while (true) {
    if (bytes.size() - pos < kBlock) return std::unexpected("Archiv endet vorzeitig");
    const char* h = bytes.data() + pos;
    if (std::all_of(h, h + kBlock, [](char c) { return c == '\0'; })) break;
    auto sum = get_octal(h + 148, 8);
    if (!sum || *sum != header_checksum(reinterpret_cast<const unsigned char*>(h)))
      return std::unexpected("Prüfsumme eines Eintrags falsch");
    auto size = get_octal(h + 124, 12);
    auto mode = get_octal(h + 100, 8);
    if (!size || !mode) return std::unexpected("Eintrag unlesbar");
    std::string path = field_text(h, 100);
    if (std::memcmp(h + 257, "ustar", 5) == 0) {
      const std::string prefix = field_text(h + 345, 155);
      if (!prefix.empty()) path = prefix + "/" + path;
    }
    const char type = h[156];
    pos += kBlock;
    if (type == '5') {
      if (!path.empty() && path.back() == '/') path.pop_back();
      if (!is_safe_entry_path(path)) return std::unexpected("unsicherer Pfad " + path);
      continue;
    }
    if (type != '0' && type != '\0') return std::unexpected("Link oder Sondereintrag " + path);
    if (!is_safe_entry_path(path)) return std::unexpected("unsicherer Pfad " + path);
    if (*size > bytes.size() - pos) return std::unexpected("Archiv endet vorzeitig");
    out.push_back({path, std::string(bytes.substr(pos, *size)), (*mode & 0111) != 0});
    pos += (*size + kBlock - 1) / kBlock * kBlock;
    if (pos > bytes.size()) return std::unexpected("Archiv endet vorzeitig");
  }
  return out;
}

std::array<std::uint8_t, 32> sha256_of(std::string_view bytes) {
  std::array<std::uint8_t, 32> out{};
  crypto_hash_sha256(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return out;
}

std::string packed_installer(std::string_view program, std::string_view archive) {
  std::string out;
  out.reserve(program.size() + archive.size() + kPayloadTrailerSize);
  out.append(program);
  out.append(archive);
  out.append(kPayloadMagic);
  put_u64(out, program.size());
  put_u64(out, archive.size());
  const auto hash = sha256_of(out);
  out.append(reinterpret_cast<const char*>(hash.data()), hash.size());
  return out;
}

std::expected<std::string, PayloadError> read_payload(const std::filesystem::path& self) {
  std::ifstream in(self, std::ios::binary);
  if (!in) return std::unexpected(PayloadError::Missing);
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(PayloadError::Damaged);
  const std::uint64_t end = file.size();
  if (end < kPayloadTrailerSize) return std::unexpected(PayloadError::Missing);
  const char* trailer = file.data() + end - kPayloadTrailerSize;
  if (std::string_view(trailer, kPayloadMagic.size()) != kPayloadMagic) return std::unexpected(PayloadError::Missing);
  const std::string_view hashed(file.data(), end - 32);
  const auto hash = sha256_of(hashed);
  if (std::memcmp(hash.data(), file.data() + end - 32, 32) != 0) return std::unexpected(PayloadError::Damaged);
  const std::uint64_t offset = get_u64(trailer + 8), size = get_u64(trailer + 16);
  if (offset > end - kPayloadTrailerSize || size != end - kPayloadTrailerSize - offset)
    return std::unexpected(PayloadError::Damaged);
  file.resize(offset + size);
  file.erase(0, offset);
  return file;
}
