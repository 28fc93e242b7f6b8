#pragma once
// What a launcher's folder may hold under a file's name instead of a plain file of a few KiB.
#include <filesystem>
#include <string>
#include <vector>

enum class UnusualFile {
  Fifo,           // opening it for reading waits for a writer
  LinkToDevZero,  // endless bytes
  Folder,
  Huge,  // 200 MB (sparse: no disk space)
};

struct UnusualFileCase {
  UnusualFile kind;
  const char* what;
};
inline const std::vector<UnusualFileCase> kUnusualFiles = {
    {UnusualFile::Fifo, "FIFO"},
    {UnusualFile::LinkToDevZero, "link to /dev/zero"},
    {UnusualFile::Folder, "folder"},
    {UnusualFile::Huge, "200 MB file"},
};

// Creates `path` (its parent folders too) as `kind`.
void make_unusual_file(const std::filesystem::path& path, UnusualFile kind);
