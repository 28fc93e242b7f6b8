// Builds the installer: the stub program, then the archive of the given files, then its trailer.
// Usage: pack_installer <stub> <output> <name>=<file>[:x]…   (":x" marks an executable)
// The stub itself goes into the archive as "uninstall".
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "installer/payload_archive.h"

namespace {

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: pack_installer <stub> <output> <name>=<file>[:x]...\n");
    return 2;
  }
  std::string stub;
  if (!read_file(argv[1], stub)) {
    std::fprintf(stderr, "pack_installer: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<ArchiveEntry> entries;
  for (int i = 3; i < argc; ++i) {
    std::string spec = argv[i];
    ArchiveEntry e;
    if (spec.ends_with(":x")) {
      e.executable = true;
      spec.resize(spec.size() - 2);
    }
    const auto eq = spec.find('=');
    if (eq == std::string::npos || !is_safe_entry_path(spec.substr(0, eq)) || spec.size() - eq > 4096) {
      std::fprintf(stderr, "pack_installer: bad entry %s\n", argv[i]);
      return 2;
    }
    e.path = spec.substr(0, eq);
    if (!read_file(spec.substr(eq + 1), e.data)) {
      std::fprintf(stderr, "pack_installer: cannot read %s\n", spec.substr(eq + 1).c_str());
      return 1;
    }
    entries.push_back(std::move(e));
  }
  entries.push_back({"uninstall", stub, true});
  const std::string archive = write_archive(entries);
  const std::string out_path = argv[2];
  const std::string temp = out_path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << stub << archive << payload_trailer(stub.size(), archive);
    if (!out) {
      std::fprintf(stderr, "pack_installer: cannot write %s\n", temp.c_str());
      return 1;
    }
  }
  ::chmod(temp.c_str(), 0755);
  return std::rename(temp.c_str(), out_path.c_str()) == 0 ? 0 : 1;
}
