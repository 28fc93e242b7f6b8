/*
 * Creates one of the awkward file kinds after making its parent folders; a failed mkfifo throws
 * runtime_error, and the filesystem calls throw their own errors.
 */
#include "support/unusual_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace fs = std::filesystem;

void make_unusual_file(const fs::path& path, UnusualFile kind) {
  fs::create_directories(path.parent_path());
  switch (kind) {
    case UnusualFile::Fifo:
      if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path.string());
      return;
    case UnusualFile::LinkToDevZero:
      fs::create_symlink("/dev/zero", path);
      return;
    case UnusualFile::Folder:
      fs::create_directory(path);
      return;
    case UnusualFile::Huge:
      // Creates an empty file, then resize_file extends it to 200,000,000 bytes as a hole, so no
      // data is written.
      if (FILE* f = std::fopen(path.c_str(), "wb")) std::fclose(f);
      fs::resize_file(path, 200'000'000);
      return;
  }
}
