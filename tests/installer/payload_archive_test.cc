#include "installer/payload_archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "support/temp_dir.h"

namespace {

void write(const std::filesystem::path& p, const std::string& data) {
  std::ofstream(p, std::ios::binary) << data;
}

// A ustar header of the given type and name, with a correct checksum.
std::string header(const std::string& name, char type, std::size_t size = 0) {
  std::string h = write_archive({{"x", std::string(size, 'a'), false}}).substr(0, 512);
  std::memset(h.data(), 0, 100);
  std::memcpy(h.data(), name.data(), std::min<std::size_t>(name.size(), 99));
  h[156] = type;
  std::memset(h.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  char field[8];
  std::snprintf(field, sizeof field, "%06o", sum);
  std::memcpy(h.data() + 148, field, 7);
  return h;
}

}  // namespace

TEST(PayloadArchive, RoundTripsFilesAndTheirExecutableBit) {
  const std::vector<ArchiveEntry> files{{"orrelin", std::string(1000, '\x7f'), true},
                                        {"licenses/react.txt", "MIT", false},
                                        {"empty", "", false}};
  auto back = read_archive(write_archive(files));
  ASSERT_TRUE(back) << back.error();
  ASSERT_EQ(back->size(), 3u);
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ((*back)[i].path, files[i].path);
    EXPECT_EQ((*back)[i].data, files[i].data);
    EXPECT_EQ((*back)[i].executable, files[i].executable);
  }
}

TEST(PayloadArchive, RefusesEntriesThatWouldLeaveTheTargetOrAreNoPlainFiles) {
  const std::string end(1024, '\0');
  struct Case { std::string name; char type; };
  for (const Case& c : {Case{"/etc/passwd", '0'}, Case{"../outside", '0'}, Case{"a/../../b", '0'},
                        Case{"link", '2'}, Case{"hard", '1'}, Case{"dev", '3'}, Case{"fifo", '6'}}) {
    auto read = read_archive(header(c.name, c.type) + end);
    EXPECT_FALSE(read) << c.name;
  }
  EXPECT_FALSE(read_archive(write_archive({{"a", "abc", false}}).substr(0, 600)));
  EXPECT_TRUE(is_safe_entry_path("licenses/react.txt"));
  for (const char* p : {"", "/a", "a/", "a//b", ".", "./a", "a/..", "a\nb"}) EXPECT_FALSE(is_safe_entry_path(p)) << p;
}

TEST(PayloadArchive, FindsTheCarriedArchiveAndNoticesAFlippedByteAnywhereInTheFile) {
  TempDir dir;
  const std::string stub = "#!stub program bytes";
  const std::string archive = write_archive({{"orrelin", "program", true}});
  const std::string whole = packed_installer(stub, archive);
  ASSERT_EQ(whole.size(), stub.size() + archive.size() + kPayloadTrailerSize);
  write(dir / "setup", whole);
  auto payload = read_payload(dir / "setup");
  ASSERT_TRUE(payload);
  EXPECT_EQ(*payload, archive);

  const std::size_t trailer = whole.size() - kPayloadTrailerSize;
  // The program, the archive, the trailer's offset and size fields and the stored hash.
  for (std::size_t at : {std::size_t{0}, stub.size() - 1, stub.size() + 3, stub.size() + 512, trailer + 8,
                         trailer + 16, trailer + 24, whole.size() - 1}) {
    std::string damaged = whole;
    damaged[at] ^= 0x01;
    write(dir / "damaged", damaged);
    auto read = read_payload(dir / "damaged");
    ASSERT_FALSE(read) << at;
    EXPECT_EQ(read.error(), PayloadError::Damaged) << at;
  }
  write(dir / "plain", stub);  // the uninstaller: no archive at all
  EXPECT_EQ(read_payload(dir / "plain").error(), PayloadError::Missing);
}
