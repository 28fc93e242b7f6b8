/*
 * Tests the installer's payload layers, from entry list to finished installer. write_archive and
 * read_archive turn entries (path, bytes, executable flag) into a tar-style archive and back.
 * pack_payload and unpack_payload wrap that archive in one zstd frame. packed_installer,
 * find_payload and read_payload place the frame behind a stub program, followed by a trailer that
 * holds an offset, a size and a hash. Each reader is fed hand-built headers, every truncation and
 * single flipped bits, and must refuse each of them with the expected error kind.
 */
#include "installer/payload_archive.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <cstring>
#include <fstream>

#include "support/temp_dir.h"

namespace {

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before the next read.
void write(const std::filesystem::path& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }

// A ustar header of the given type and name, with a correct checksum.
std::string header(const std::string& name, char type, std::size_t size = 0) {
  // Starts from the first 512-byte block the writer made for one entry of `size` bytes, so every
  // field except name, type and checksum stays as the writer sets it.
  std::string h = write_archive({{"x", std::string(size, 'a'), false}})->substr(0, 512);
  // Clears the whole 100-byte name field and copies at most 99 bytes, so the name always ends in a
  // NUL.
  std::memset(h.data(), 0, 100);
  std::memcpy(h.data(), name.data(), std::min<std::size_t>(name.size(), 99));
  // Offset 156 is the ustar type flag: '0' is a plain file, '1' a hard link, '2' a symbolic link,
  // '3' a character device and '6' a FIFO.
  h[156] = type;
  // The ustar checksum treats its own 8-byte field at offset 148 as spaces while summing, so the
  // old value must be blanked first.
  std::memset(h.data() + 148, ' ', 8);
  unsigned sum = 0;
  // Sums all 512 bytes as unsigned values; the eight blanked bytes alone add 8 × 32 = 256.
  for (unsigned char c : h) sum += c;
  char field[8];
  // Six octal digits plus snprintf's NUL fill seven bytes; the eighth byte of the field keeps its
  // space.
  std::snprintf(field, sizeof field, "%06o", sum);
  std::memcpy(h.data() + 148, field, 7);
  return h;
}

}  // namespace

// Covers a 1000-byte executable entry, a nested path and an empty file; read_archive must give
// them back in input order, since they are compared index by index.
TEST(PayloadArchive, RoundTripsFilesAndTheirExecutableBit) {
  const std::vector<ArchiveEntry> files{
      {"orrelin", std::string(1000, '\x7f'), true}, {"licenses/react.txt", "MIT", false}, {"empty", "", false}};
  auto archive = write_archive(files);
  ASSERT_TRUE(archive) << archive.error().text;
  auto back = read_archive(*archive);
  ASSERT_TRUE(back) << back.error().text;
  ASSERT_EQ(back->size(), 3u);
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ((*back)[i].path, files[i].path);
    EXPECT_EQ((*back)[i].data, files[i].data);
    EXPECT_EQ((*back)[i].executable, files[i].executable);
  }
}

// Each refused case is one header followed by 1024 zero bytes (the two empty end blocks), so only
// the name or the type flag can be the reason to refuse.
TEST(PayloadArchive, RefusesEntriesThatWouldLeaveTheTargetOrAreNoPlainFiles) {
  const std::string end(1024, '\0');
  struct Case {
    std::string name;
    char type;
  };
  for (const Case& c : {Case{"/etc/passwd", '0'}, Case{"../outside", '0'}, Case{"a/../../b", '0'}, Case{"link", '2'},
                        Case{"hard", '1'}, Case{"dev", '3'}, Case{"fifo", '6'}}) {
    auto read = read_archive(header(c.name, c.type) + end);
    EXPECT_FALSE(read) << c.name;
  }
  // Cutting a one-entry archive at 600 bytes leaves the 512-byte header and 88 bytes of the data
  // block, with no end blocks.
  EXPECT_FALSE(read_archive(write_archive({{"a", "abc", false}})->substr(0, 600)));
  EXPECT_TRUE(is_safe_entry_path("licenses/react.txt"));
  // Refused: empty, absolute, trailing slash, an empty component, dot components, an embedded
  // newline and a byte that is not valid UTF-8.
  for (const char* p : {"", "/a", "a/", "a//b", ".", "./a", "a/..", "a\nb", "licenses/\xff.txt"})
    EXPECT_FALSE(is_safe_entry_path(p)) << p;
}

TEST(PayloadArchive, RefusesANameItCannotHoldInsteadOfCuttingIt) {
  // The ustar name field holds 99 bytes plus a NUL, so 9 + 90 = 99 bytes is the longest name that
  // fits.
  const std::string longest = "licenses/" + std::string(90, 'n');  // 99 bytes
  auto fits = write_archive({{longest, "MIT", false}});
  ASSERT_TRUE(fits) << fits.error().text;
  auto back = read_archive(*fits);
  ASSERT_TRUE(back) << back.error().text;
  EXPECT_EQ(back->at(0).path, longest);

  // One byte too long, 209 bytes, empty, escaping, absolute, an embedded NUL (the length 3 keeps
  // it) and a newline.
  const std::vector<std::string> names{
      longest + "x", "licenses/" + std::string(200, 'n'), "", "../x", "/etc/passwd", std::string("a\0b", 3), "a\nb"};
  for (const std::string& name : names) {
    // The bad one among good ones: nothing is written for any of them.
    auto archive = write_archive({{"orrelin", "program", true}, {name, "data", false}});
    EXPECT_FALSE(archive) << name;
    // pack_payload checks names the same way, so it produces no payload for a bad name either.
    EXPECT_FALSE(pack_payload({{name, "data", false}})) << name;
  }
}

TEST(PayloadArchive, EveryCutOfTheArchiveThePayloadOrTheInstallerIsRefused) {
  const std::vector<ArchiveEntry> files{{"orrelin", std::string(700, '\x7f'), true},
                                        {"licenses/zstd.txt", "BSD", false}};
  const std::string archive = *write_archive(files);
  const std::string payload = *pack_payload(files);
  const std::string whole = packed_installer("#!stub", payload);
  ASSERT_TRUE(read_archive(archive));
  ASSERT_TRUE(unpack_payload(payload));
  ASSERT_TRUE(find_payload(whole));
  // Every proper prefix, from zero bytes up to one byte short, must fail at each layer.
  for (std::size_t n = 0; n < archive.size(); ++n)
    EXPECT_FALSE(read_archive(std::string_view(archive).substr(0, n))) << n;
  for (std::size_t n = 0; n < payload.size(); ++n)
    EXPECT_FALSE(unpack_payload(std::string_view(payload).substr(0, n))) << n;
  for (std::size_t n = 0; n < whole.size(); ++n) {
    auto found = find_payload(std::string_view(whole).substr(0, n));
    ASSERT_FALSE(found) << n;
    // A cut installer is reported as Missing, never Damaged, at every length.
    EXPECT_EQ(found.error(), PayloadError::Missing) << n;
  }
}

TEST(PayloadArchive, UnpackingRefusesWhatThePackerNeverWrites) {
  const std::vector<ArchiveEntry> files{{"orrelin", std::string(2000, 'p'), true}};
  const std::string archive = *write_archive(files);
  const std::string payload = *pack_payload(files);
  // The cap bounds the decompressed size; here it is exactly the archive's size, so it still
  // passes.
  ASSERT_TRUE(unpack_payload(payload, archive.size()));

  // A frame that does not state its size (a streamed one).
  std::string streamed(ZSTD_compressBound(archive.size()), '\0');
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  // Turning off the content-size flag gives a valid frame that does not state its decompressed
  // size.
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 0);
  // ZSTD_compressBound gives a buffer large enough for any input, which is then shrunk to the
  // bytes actually written.
  streamed.resize(ZSTD_compress2(cctx, streamed.data(), streamed.size(), archive.data(), archive.size()));
  ZSTD_freeCCtx(cctx);
  std::string flipped = payload;
  flipped[flipped.size() / 2] ^= 0x10;
  std::string raw_archive = archive;  // not compressed at all

  struct Case {
    const char* what;
    std::string bytes;
    std::size_t cap;
  };
  // All six are refused as Corrupt: a cap one byte below the real size, a trailing byte, a second
  // frame, no stated size, one flipped bit, and an archive that is no zstd frame.
  for (const Case& c :
       {Case{"larger than the cap", payload, archive.size() - 1},
        Case{"a byte after the frame", payload + '\0', kPayloadMaxBytes},
        Case{"a second frame", payload + payload, kPayloadMaxBytes}, Case{"no size stated", streamed, kPayloadMaxBytes},
        Case{"a flipped byte", flipped, kPayloadMaxBytes}, Case{"a plain archive", raw_archive, kPayloadMaxBytes}}) {
    auto read = unpack_payload(c.bytes, c.cap);
    ASSERT_FALSE(read) << c.what;
    EXPECT_EQ(read.error().kind, AppError::Kind::Corrupt) << c.what;
  }
}

TEST(PayloadArchive, FindsTheCarriedArchiveAndNoticesAFlippedByteAnywhereInTheFile) {
  TempDir dir;
  const std::string stub = "#!stub program bytes";
  const std::string payload = *pack_payload({{"orrelin", "program", true}});
  const std::string whole = packed_installer(stub, payload);
  // The installer is the stub, then the payload, then a trailer of fixed size kPayloadTrailerSize.
  ASSERT_EQ(whole.size(), stub.size() + payload.size() + kPayloadTrailerSize);
  write(dir / "setup", whole);
  auto read_back = read_payload(dir / "setup");
  ASSERT_TRUE(read_back);
  EXPECT_EQ(*read_back, payload);

  // Index of the trailer's first byte; the magic starts there and the hash fills the last 32 bytes
  // of the file.
  const std::size_t trailer = whole.size() - kPayloadTrailerSize;
  // The program, the archive, the trailer's offset and size fields and the stored hash.
  for (std::size_t at : {std::size_t{0}, stub.size() - 1, stub.size() + 3, stub.size() + payload.size() - 1,
                         trailer + 8, trailer + 16, trailer + 24, whole.size() - 1}) {
    // A flip anywhere, from the stub's first byte to the hash's last byte, must give Damaged.
    std::string damaged = whole;
    damaged[at] ^= 0x01;
    write(dir / "damaged", damaged);
    auto read = read_payload(dir / "damaged");
    ASSERT_FALSE(read) << at;
    EXPECT_EQ(read.error(), PayloadError::Damaged) << at;
  }
  // A stub with no trailer yields Missing, not Damaged.
  write(dir / "plain", stub);  // the uninstaller: no archive at all
  EXPECT_EQ(read_payload(dir / "plain").error(), PayloadError::Missing);
  // An installer of the earlier format (a plain archive behind "QLRCPAY2"), hash and all correct.
  std::string earlier = whole;
  // Only the magic changes, and the hash over all bytes before the last 32 is recomputed, so the
  // single difference is the format marker and the result must be OtherFormat.
  earlier.replace(trailer, kPayloadMagic.size(), "QLRCPAY2");
  const auto hash = sha256_of(std::string_view(earlier).substr(0, earlier.size() - 32));
  std::memcpy(earlier.data() + earlier.size() - 32, hash.data(), 32);
  write(dir / "earlier", earlier);
  EXPECT_EQ(read_payload(dir / "earlier").error(), PayloadError::OtherFormat);
}
