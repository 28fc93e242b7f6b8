/*
 * Builds and reads the installer's payload. write_archive lays out ustar headers with padded data,
 * pack_payload compresses that into one zstd frame that states its size and a checksum, and
 * packed_installer appends it to the program together with a SHA-256 hashed trailer. Reading runs
 * the other way: read_payload loads the whole file, find_payload checks the trailer's magic, hash
 * and offsets, unpack_payload checks the frame before decompressing into a buffer of the declared
 * size, and read_archive walks the headers. Both sides apply is_safe_entry_path, so the writer
 * refuses every name the reader would refuse.
 */
#include "installer/payload_archive.h"

#include <sodium.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "base/text_util.h"

namespace {

constexpr std::size_t kBlock = 512;
// The name field's 100 bytes keep a NUL at the end.
constexpr std::size_t kMaxNameBytes = 99;
// The size field's 11 octal digits.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 33;
// Packing runs once per build; the installer downloads and the setup program carries the result.
constexpr int kCompressionLevel = 19;

bool all_zero(const char* p, std::size_t n) {
  return std::all_of(p, p + n, [](char c) { return c == '\0'; });
}

// Writes a right-aligned, zero-filled number. For example, width 8 and value 0755 give "0000755"
// and a NUL. The callers keep the value in range.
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

// Accepts leading blanks, then at least one octal digit, then only NULs or blanks. For example, "
// 644" followed by NULs gives 420 (octal 644).
AppResult<std::uint64_t> get_octal(const char* field, std::size_t width) {
  std::uint64_t v = 0;
  std::size_t i = 0;
  while (i < width && field[i] == ' ') ++i;
  bool any = false;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
    // When any of the top four bits is set, shifting by three more would drop bits, so the number
    // is refused.
    if (v >> 60) return corrupt_error("Zahl zu groß");
    v = (v << 3) | static_cast<std::uint64_t>(field[i] - '0');
    any = true;
  }
  for (; i < width; ++i)
    if (field[i] != '\0' && field[i] != ' ') return corrupt_error("ungültige Zahl");
  if (!any) return corrupt_error("ungültige Zahl");
  return v;
}

// Sums all 512 header bytes with the checksum field's 8 bytes counted as blanks, as ustar defines
// it. The largest possible sum is 512 × 255 = 130560, which fits easily.
unsigned header_checksum(const unsigned char* h) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : h[i];
  return sum;
}

std::string field_text(const char* f, std::size_t width) { return std::string(f, strnlen(f, width)); }

// Little-endian byte order, read back by get_u64.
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
  // The record lists every name, and JSON holds UTF-8 only.
  if (path.empty() || path.front() == '/' || path.back() == '/' || !utf8_is_valid(path)) return false;
  std::size_t start = 0;
  // find returns npos for the last part, which min turns into size(), so the last part is checked
  // too; start then becomes size()+1 and the loop ends. "a//b" yields an empty part and is
  // refused.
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

AppResult<std::string> write_archive(const std::vector<ArchiveEntry>& entries) {
  std::string out;
  for (const auto& e : entries) {
    // Cutting a name would write the file under another one.
    if (!is_safe_entry_path(e.path) || e.path.size() > kMaxNameBytes)
      return invalid_error("Name passt nicht ins Archiv: " + e.path);
    if (e.data.size() >= kMaxFileBytes) return invalid_error("Datei zu groß fürs Archiv: " + e.path);
    char h[kBlock] = {};
    std::memcpy(h, e.path.data(), e.path.size());
    // Only the executable flag survives: the mode is 0755 or 0644, and owner and time are written
    // as zero.
    put_octal(h + 100, 8, e.executable ? 0755 : 0644);
    put_octal(h + 108, 8, 0);
    put_octal(h + 116, 8, 0);
    put_octal(h + 124, 12, e.data.size());
    put_octal(h + 136, 12, 0);
    h[156] = '0';
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    // The checksum must be computed before the field is filled. header_checksum counts the field
    // as blanks either way, so writing six digits, a NUL and a blank at 155 afterwards keeps the
    // sum valid.
    put_octal(h + 148, 7, header_checksum(reinterpret_cast<unsigned char*>(h)));
    h[155] = ' ';
    out.append(h, kBlock);
    out += e.data;
    // Pads the data to a whole block: 700 bytes get 324 zero bytes, and 1024 bytes get none
    // because of the outer modulo.
    out.append((kBlock - e.data.size() % kBlock) % kBlock, '\0');
  }
  // The two zero blocks that read_archive requires as the end marker.
  out.append(2 * kBlock, '\0');
  return out;
}

AppResult<std::vector<ArchiveEntry>> read_archive(std::string_view bytes) {
  std::vector<ArchiveEntry> out;
  std::size_t pos = 0;
  while (true) {
    // pos never passes bytes.size() (the check after each entry keeps it there), so this
    // subtraction cannot wrap.
    if (bytes.size() - pos < kBlock) return corrupt_error("Archiv endet vorzeitig");
    const char* h = bytes.data() + pos;
    if (all_zero(h, kBlock)) {
      // The end is two zero blocks: one alone is an archive cut short.
      if (bytes.size() - pos < 2 * kBlock || !all_zero(h + kBlock, kBlock))
        return corrupt_error("Archiv endet vorzeitig");
      break;
    }
    auto sum = get_octal(h + 148, 8);
    if (!sum || *sum != header_checksum(reinterpret_cast<const unsigned char*>(h)))
      return corrupt_error("Prüfsumme eines Eintrags falsch");
    auto size = get_octal(h + 124, 12);
    auto mode = get_octal(h + 100, 8);
    if (!size || !mode) return corrupt_error("Eintrag unlesbar");
    std::string path = field_text(h, 100);
    // The prefix field is only used when the header is marked ustar; older headers carry only the
    // 100-byte name.
    if (std::memcmp(h + 257, "ustar", 5) == 0) {
      const std::string prefix = field_text(h + 345, 155);
      if (!prefix.empty()) path = prefix + "/" + path;
    }
    const char type = h[156];
    pos += kBlock;
    // Folder entries are checked but not kept, because folders are created from the file paths.
    if (type == '5') {
      if (!path.empty() && path.back() == '/') path.pop_back();
      if (!is_safe_entry_path(path)) return corrupt_error("unsicherer Pfad " + path);
      continue;
    }
    // Besides '0', a NUL type byte also counts as a regular file.
    if (type != '0' && type != '\0') return corrupt_error("Link oder Sondereintrag " + path);
    if (!is_safe_entry_path(path)) return corrupt_error("unsicherer Pfad " + path);
    // Checked before substr, so that a size larger than the remaining bytes is reported as cut off
    // instead of silently shortened.
    if (*size > bytes.size() - pos) return corrupt_error("Archiv endet vorzeitig");
    out.push_back({path, std::string(bytes.substr(pos, *size)), (*mode & 0111) != 0});
    // Skips the data rounded up to whole blocks: 700 bytes advance pos by 1024.
    pos += (*size + kBlock - 1) / kBlock * kBlock;
    if (pos > bytes.size()) return corrupt_error("Archiv endet vorzeitig");
  }
  return out;
}

AppResult<std::string> pack_payload(const std::vector<ArchiveEntry>& entries) {
  auto archive = write_archive(entries);
  if (!archive) return std::unexpected(archive.error());
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> cctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
  if (!cctx) return io_error("zstd nicht verfügbar");
  // The frame states the unpacked size (the reader sizes its buffer by it) and a checksum.
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, kCompressionLevel);
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_contentSizeFlag, 1);
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 1);
  // ZSTD_compressBound gives room for the worst case, so compressing does not fail for lack of
  // space.
  std::string out(ZSTD_compressBound(archive->size()), '\0');
  const std::size_t n = ZSTD_compress2(cctx.get(), out.data(), out.size(), archive->data(), archive->size());
  if (ZSTD_isError(n)) return io_error(std::string("zstd: ") + ZSTD_getErrorName(n));
  out.resize(n);
  return out;
}

AppResult<std::vector<ArchiveEntry>> unpack_payload(std::string_view payload, std::size_t max_bytes) {
  const unsigned long long declared = ZSTD_getFrameContentSize(payload.data(), payload.size());
  if (declared == ZSTD_CONTENTSIZE_ERROR) return corrupt_error("komprimiertes Archiv unlesbar");
  if (declared == ZSTD_CONTENTSIZE_UNKNOWN) return corrupt_error("komprimiertes Archiv ohne Größenangabe");
  // The declared size is checked against the limit before any memory is allocated for it.
  if (declared > max_bytes) return corrupt_error("Archiv zu groß");
  const std::size_t frame = ZSTD_findFrameCompressedSize(payload.data(), payload.size());
  if (ZSTD_isError(frame)) return corrupt_error("komprimiertes Archiv endet vorzeitig");
  // The payload must be exactly one frame, with no trailing bytes and no second frame.
  if (frame != payload.size()) return corrupt_error("weitere Daten nach dem komprimierten Archiv");
  std::string archive(static_cast<std::size_t>(declared), '\0');
  const std::size_t n = ZSTD_decompress(archive.data(), archive.size(), payload.data(), payload.size());
  // Decompressing fewer bytes than the frame declared counts as corrupt as well.
  if (ZSTD_isError(n) || n != archive.size()) return corrupt_error("komprimiertes Archiv fehlerhaft");
  return read_archive(archive);
}

std::array<std::uint8_t, 32> sha256_of(std::string_view bytes) {
  std::array<std::uint8_t, 32> out{};
  crypto_hash_sha256(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return out;
}

std::string packed_installer(std::string_view program, std::string_view payload) {
  std::string out;
  out.reserve(program.size() + payload.size() + kPayloadTrailerSize);
  out.append(program);
  out.append(payload);
  out.append(kPayloadMagic);
  // The offset is the program's length, because the payload starts right after it.
  put_u64(out, program.size());
  put_u64(out, payload.size());
  // Hashes everything written so far, including the magic and both numbers, so the trailer's own
  // fields are covered too.
  const auto hash = sha256_of(out);
  out.append(reinterpret_cast<const char*>(hash.data()), hash.size());
  return out;
}

std::expected<std::string_view, PayloadError> find_payload(std::string_view file) {
  const std::uint64_t end = file.size();
  // A file too short to hold a trailer is treated like a file without one.
  if (end < kPayloadTrailerSize) return std::unexpected(PayloadError::Missing);
  const char* trailer = file.data() + end - kPayloadTrailerSize;
  const std::string_view magic(trailer, kPayloadMagic.size());
  if (magic != kPayloadMagic)
    return std::unexpected(magic.starts_with(kPayloadMagicFamily) ? PayloadError::OtherFormat : PayloadError::Missing);
  // The hash is verified before the offset and size are read, so those numbers can be trusted
  // afterwards.
  const auto hash = sha256_of(file.substr(0, end - 32));
  if (std::memcmp(hash.data(), file.data() + end - 32, 32) != 0) return std::unexpected(PayloadError::Damaged);
  const std::uint64_t offset = get_u64(trailer + 8), size = get_u64(trailer + 16);
  // The payload must end exactly where the trailer begins. For example, a 1000-byte file has 944
  // bytes before its 56-byte trailer, so size must equal 944 − offset.
  if (offset > end - kPayloadTrailerSize || size != end - kPayloadTrailerSize - offset)
    return std::unexpected(PayloadError::Damaged);
  return file.substr(offset, size);
}

std::expected<std::string, PayloadError> read_payload(const std::filesystem::path& self) {
  std::ifstream in(self, std::ios::binary);
  // A file that cannot be opened counts as Missing, not Damaged.
  if (!in) return std::unexpected(PayloadError::Missing);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A read error counts as Damaged, so a partly read file is never searched for a trailer.
  if (in.bad()) return std::unexpected(PayloadError::Damaged);
  auto payload = find_payload(file);
  if (!payload) return std::unexpected(payload.error());
  return std::string(*payload);
}
