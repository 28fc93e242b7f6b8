#include "base/heap_trim.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <vector>

namespace {

int64_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

TEST(HeapTrim, FreedMemoryOfALargeReplyGoesBackOnceAndSmallChangesWait) {
  // Many small blocks, as a report's rows and JSON values are; the last one keeps the heap's top
  // in use so glibc cannot shrink it on its own.
  std::vector<std::unique_ptr<char[]>> blocks;
  for (int i = 0; i < 200'000; ++i) {
    blocks.push_back(std::make_unique<char[]>(200));
    blocks.back()[0] = 1;
  }
  auto pin = std::make_unique<char[]>(200);
  blocks.clear();
  blocks.shrink_to_fit();
  const int64_t kept = resident_bytes();
  EXPECT_TRUE(release_free_heap(kHeapTrimThreshold));
  EXPECT_LT(resident_bytes(), kept - 20 * (1 << 20));
  EXPECT_FALSE(release_free_heap(kHeapTrimThreshold)) << "the same free heap is not trimmed twice";
}

}  // namespace
