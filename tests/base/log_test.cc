/*
 * Checks the file log. log_install opens a target, log_line appends one timestamped line per call,
 * and log_uninstall detaches the target, after which lines are dropped. Each line has its level
 * padded to five characters and its control characters escaped. When a write finds the file
 * already above kLogRotateBytes, the file is first moved to the .old.log name, replacing the
 * earlier generation. If that move fails, lines still go into the current file, and rotation is
 * tried again on later lines. Further tests cover a file deleted under the log, two threads
 * writing at once, and a missing folder.
 */
#include "base/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <memory>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace {

// getline yields no empty last element after a trailing line feed, so the count equals the number
// of lines written.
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
  // Declared after dir_, so dir_ is constructed first and these paths can be built from it.
  std::filesystem::path file_ = dir_ / "orrelin.log";
  std::filesystem::path old_ = dir_ / "orrelin.old.log";
};

TEST_F(LogTest, LineFormatPadsLevelToFiveCharacters) {
  log_line("INFO", "a");
  log_line("ERROR", "b");
  log_line("VERBOSE", "c\nd");
  const std::string text = read_file(file_);
  // A level longer than five characters, such as VERBOSE, is kept whole. An embedded line feed is
  // written raw, so the text after it starts a bare line.
  std::regex shape(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} INFO  a
\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} ERROR b
\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} VERBOSE c
d
)");
  EXPECT_TRUE(std::regex_match(text, shape)) << text;
}

// No text can steer a terminal that shows the log or hide part of a line; a line feed stays.
TEST_F(LogTest, ControlCharactersAreWrittenAsEscapes) {
  // The explicit length of 25 bytes keeps the embedded NUL, where a C string would end. C0
  // controls, DEL and the C1 code point become escapes, while the no-break space and other letters
  // pass through unchanged.
  log_line("WARN", std::string("a\rb\tc\x1b[31md\0e\x7f f\u009bg\u00a0ä\nh", 25));
  EXPECT_TRUE(read_file(file_).ends_with(" WARN  a\\rb\\tc\\u001b[31md\\u0000e\\u007f f\\u009bg\u00a0ä\nh\n"))
      << read_file(file_);
}

TEST_F(LogTest, RotatesOnlyAboveTheLimitAndReplacesOldGeneration) {
  write_file(old_, "previous generation\n");
  write_file(file_, std::string(kLogRotateBytes, 'x'));
  log_line("INFO", "at limit");
  // 20 bytes is the untouched earlier generation, the length of "previous generation\n".
  EXPECT_EQ(std::filesystem::file_size(old_), 20u) << "exactly 1 MiB must not rotate";
  EXPECT_GT(std::filesystem::file_size(file_), kLogRotateBytes);

  log_line("WARN", "first of new file");
  // The file had grown past the limit, so it became the old generation before the new line was
  // written.
  EXPECT_GT(std::filesystem::file_size(old_), kLogRotateBytes);
  auto lines = lines_of(read_file(file_));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("WARN  first of new file"), std::string::npos);
}

// Makes a folder refuse changes to its entries: no write bits, and for a process that ignores
// those (root) the immutable flag where the file system has one. Undone at the end.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const std::filesystem::path& dir) : dir_(dir) {
    ::chmod(dir_.c_str(), 0555);
    int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      // Remembered, so that the destructor clears the flag only if this constructor set it.
      immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) ::close(fd);
  }
  ~ReadOnlyFolder() {
    int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (immutable_ && fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) ::close(fd);
    ::chmod(dir_.c_str(), 0755);
  }
  bool refuses() const {
    const auto probe = dir_ / "probe";
    // O_EXCL makes the probe fail rather than reuse an existing file. Any failure to create it
    // counts as refusal.
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return true;
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
  }

 private:
  std::filesystem::path dir_;
  bool immutable_ = false;
};

// A rotation that cannot move the file keeps the log going in it (nothing on stderr), and a later
// line over the limit rotates once the move works.
TEST(LogRotationRefused, LinesGoOnInTheFileUntilTheMoveWorks) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<ReadOnlyFolder>(const std::filesystem::path& dir)> refuse;
  };
  // The read-only case comes last: where it cannot be set up, the other has run.
  const Case cases[] = {
      {"old name taken by a folder",
       [](const std::filesystem::path& dir) {
         std::filesystem::create_directories(dir / "orrelin.old.log" / "inside");
         // An empty pointer: this case needs no undo and no probe.
         return std::unique_ptr<ReadOnlyFolder>();
       }},
      {"read-only folder", [](const std::filesystem::path& dir) { return std::make_unique<ReadOnlyFolder>(dir); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const auto file = dir / "orrelin.log";
    write_file(file, std::string(kLogRotateBytes + 1, 'x'));
    ASSERT_TRUE(log_install(file));
    {
      auto guard = c.refuse(dir.path());
      // A guard whose folder still accepts a new file means the refusal could not be set up here.
      if (guard && !guard->refuses()) {
        log_uninstall();
        GTEST_SKIP() << "this process may change any folder and the file system has no immutable flag";
      }
      ::testing::internal::CaptureStderr();
      log_line("INFO", "first refused");
      log_line("INFO", "second refused");
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
      // No regular file appears under the old name, so the move never happened.
      EXPECT_FALSE(std::filesystem::is_regular_file(dir / "orrelin.old.log"));
      const std::string text = read_file(file);
      // The original over-limit content stays in front, and both refused lines follow it.
      EXPECT_EQ(text.substr(0, kLogRotateBytes + 1), std::string(kLogRotateBytes + 1, 'x'));
      auto lines = lines_of(text.substr(kLogRotateBytes + 1));
      ASSERT_EQ(lines.size(), 2u) << text.substr(kLogRotateBytes + 1);
      EXPECT_NE(lines[0].find("INFO  first refused"), std::string::npos);
      EXPECT_NE(lines[1].find("INFO  second refused"), std::string::npos);
    }
    // This is the size just before the move succeeds, which the rotated old file must then match
    // exactly.
    const auto grown = std::filesystem::file_size(file);
    // The guard's scope has ended, restoring the folder; removing the blocking folder lets the
    // next line's rotation succeed.
    std::filesystem::remove_all(dir / "orrelin.old.log");
    log_line("INFO", "rotated at last");
    log_uninstall();
    EXPECT_EQ(std::filesystem::file_size(dir / "orrelin.old.log"), grown);
    auto lines = lines_of(read_file(file));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("INFO  rotated at last"), std::string::npos);
  }
}

TEST_F(LogTest, ALogFileDeletedWhileLargeIsStartedAfresh) {
  // The file is already over the limit at install. Once it is deleted, the next line starts a new
  // file holding only itself.
  write_file(file_, std::string(kLogRotateBytes + 1, 'x'));
  ASSERT_TRUE(log_install(file_));
  std::filesystem::remove(file_);
  log_line("INFO", "new file");
  auto lines = lines_of(read_file(file_));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("INFO  new file"), std::string::npos);
}

TEST_F(LogTest, ConcurrentWritersProduceWholeLines) {
  const std::string a(300, 'a'), b(300, 'b');
  std::thread t1([&] {
    for (int i = 0; i < 200; ++i) log_line("INFO", a);
  });
  std::thread t2([&] {
    for (int i = 0; i < 200; ++i) log_line("INFO", b);
  });
  t1.join();
  t2.join();
  auto lines = lines_of(read_file(file_));
  ASSERT_EQ(lines.size(), 400u);
  for (const auto& line : lines) {
    // The 26-byte prefix is made of 19 bytes of timestamp, a space, the five-character level and a
    // space.
    const auto body = line.substr(26);
    EXPECT_TRUE(body == a || body == b) << line;
  }
}

TEST(LogWithoutTarget, DropsLinesSilently) {
  log_uninstall();
  log_line("INFO", "nowhere");  // must not crash or throw
  TempDir dir;
  // Install fails on a missing folder and does not create it.
  EXPECT_FALSE(log_install(dir / "missing-folder" / "orrelin.log"));
  log_line("INFO", "still nowhere");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));
}

}  // namespace
