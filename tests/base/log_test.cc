#include "base/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(log_install(file_)); }
  void TearDown() override { log_uninstall(); }
  TempDir dir_;
  std::filesystem::path file_ = dir_ / "orrelin.log";
  std::filesystem::path old_ = dir_ / "orrelin.old.log";
};

TEST_F(LogTest, LineFormatPadsLevelToFiveCharacters) {
  log_line("INFO", "a");
  log_line("ERROR", "b");
  log_line("VERBOSE", "c\nd");
  const std::string text = read_file(file_);
  std::regex shape(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} INFO  a
\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} ERROR b
\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} VERBOSE c
d
)");
  EXPECT_TRUE(std::regex_match(text, shape)) << text;
}

TEST_F(LogTest, RotatesOnlyAboveTheLimitAndReplacesOldGeneration) {
  write_file(old_, "previous generation\n");
  write_file(file_, std::string(kLogRotateBytes, 'x'));
  log_line("INFO", "at limit");
  EXPECT_EQ(std::filesystem::file_size(old_), 20u) << "exactly 1 MiB must not rotate";
  EXPECT_GT(std::filesystem::file_size(file_), kLogRotateBytes);

  log_line("WARN", "first of new file");
  EXPECT_GT(std::filesystem::file_size(old_), kLogRotateBytes);
  auto lines = lines_of(read_file(file_));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("WARN  first of new file"), std::string::npos);
}

TEST_F(LogTest, ConcurrentWritersProduceWholeLines) {
  const std::string a(300, 'a'), b(300, 'b');
  std::thread t1([&] { for (int i = 0; i < 200; ++i) log_line("INFO", a); });
  std::thread t2([&] { for (int i = 0; i < 200; ++i) log_line("INFO", b); });
  t1.join();
  t2.join();
  auto lines = lines_of(read_file(file_));
  ASSERT_EQ(lines.size(), 400u);
  for (const auto& line : lines) {
    const auto body = line.substr(26);
    EXPECT_TRUE(body == a || body == b) << line;
  }
}

TEST(LogWithoutTarget, DropsLinesSilently) {
  log_uninstall();
  log_line("INFO", "nowhere");  // must not crash or throw
  TempDir dir;
  EXPECT_FALSE(log_install(dir / "missing-folder" / "orrelin.log"));
  log_line("INFO", "still nowhere");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));
}

}  // namespace
