/*
 * Test helpers with undo on destruction: a unique temporary folder removed recursively,
 * environment and TZ guards that put back the earlier value or unset the variable, and whole-file
 * write and read.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orrelin-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX inside pattern's own buffer, so pattern holds the created path
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value)
    setenv(name_.c_str(), value->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    setenv(name_.c_str(), old_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ScopedTimeZone::ScopedTimeZone(const std::string& tz) {
  if (const char* old = std::getenv("TZ")) old_ = old;
  setenv("TZ", tz.c_str(), 1);
  // tzset makes the C library reread TZ at once, so local-time conversions follow the new zone
  // without waiting for a later call.
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (old_)
    setenv("TZ", old_->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  // Parent folders are created first; the file is truncated, so content replaces any earlier
  // bytes.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
