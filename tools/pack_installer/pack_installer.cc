// Builds the installer: the stub program, then the compressed archive of the given files, then
// its trailer. A name the archive cannot hold stops the build.
// Usage: pack_installer <stub> <output> <entry>…
//   <name>=<file>[:x]   one file (":x" marks an executable)
//   <name>/=<folder>    every regular file below the folder, under <name>/ (generated notices)
// The stub itself goes into the archive as "uninstall". A path given twice is an error.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "installer/payload_archive.h"

namespace fs = std::filesystem;

namespace {

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

class Packer {
 public:
  // False (with a line on stderr) when the entry cannot be added.
  bool add(const std::string& path, const std::string& file, bool executable) {
    if (!paths_.insert(path).second) return fail(path + " given twice");
    ArchiveEntry e{path, {}, executable};
    if (!read_file(file, e.data)) return fail("cannot read " + file);
    entries_.push_back(std::move(e));
    return true;
  }
  bool add_folder(const std::string& prefix, const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file()) files.push_back(it->path());
    if (ec) return fail("cannot list " + folder.string() + ": " + ec.message());
    std::sort(files.begin(), files.end());  // the same archive for the same files
    for (const auto& f : files)
      if (!add(prefix + f.lexically_relative(folder).generic_string(), f.string(), false)) return false;
    return true;
  }
  std::vector<ArchiveEntry>& entries() { return entries_; }

 private:
  static bool fail(const std::string& why) {
    std::fprintf(stderr, "pack_installer: %s\n", why.c_str());
    return false;
  }
  std::set<std::string> paths_{"uninstall"};
  std::vector<ArchiveEntry> entries_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: pack_installer <stub> <output> <name>=<file>[:x] | <name>/=<folder> ...\n");
    return 2;
  }
  std::string stub;
  if (!read_file(argv[1], stub)) {
    std::fprintf(stderr, "pack_installer: cannot read %s\n", argv[1]);
    return 1;
  }
  Packer packer;
  for (int i = 3; i < argc; ++i) {
    std::string spec = argv[i];
    bool executable = false;
    if (spec.ends_with(":x")) {
      executable = true;
      spec.resize(spec.size() - 2);
    }
    const auto eq = spec.find('=');
    if (eq == std::string::npos || eq == 0) {
      std::fprintf(stderr, "pack_installer: bad entry %s\n", argv[i]);
      return 2;
    }
    const std::string name = spec.substr(0, eq), source = spec.substr(eq + 1);
    const bool ok = name.back() == '/' ? packer.add_folder(name, source) : packer.add(name, source, executable);
    if (!ok) return 1;
  }
  packer.entries().push_back({"uninstall", stub, true});
  const auto payload = pack_payload(packer.entries());
  if (!payload) {
    std::fprintf(stderr, "pack_installer: %s\n", payload.error().text.c_str());
    return 1;
  }
  const std::string out_path = argv[2];
  const std::string temp = out_path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << packed_installer(stub, *payload);
    if (!out) {
      std::fprintf(stderr, "pack_installer: cannot write %s\n", temp.c_str());
      return 1;
    }
  }
  ::chmod(temp.c_str(), 0755);
  return std::rename(temp.c_str(), out_path.c_str()) == 0 ? 0 : 1;
}
