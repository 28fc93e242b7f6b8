#include "base/heap_trim.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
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

TEST(HeapTrim, FreedMemoryOfAWorkerGoesBackWhenAnotherThreadTrims) {
  // The reply is built and freed on a worker, in that worker's arena; the trim runs elsewhere.
  std::unique_ptr<char[]> pin;
  std::thread worker([&pin] {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 200'000; ++i) {
      blocks.push_back(std::make_unique<char[]>(200));
      blocks.back()[0] = 1;
    }
    pin = std::make_unique<char[]>(200);
  });
  worker.join();
  const int64_t kept = resident_bytes();
  EXPECT_TRUE(release_free_heap(kHeapTrimThreshold));
  EXPECT_LT(resident_bytes(), kept - 20 * (1 << 20));
}

// The arenas glibc has made so far, from its own report.
int heap_arenas() {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  malloc_info(0, out);
  std::fclose(out);
  const std::string report(text, size);
  std::free(text);
  int count = 0;
  for (size_t at = report.find("<heap nr="); at != std::string::npos; at = report.find("<heap nr=", at + 1)) ++count;
  return count;
}

TEST(HeapTrim, ThreadsAllocatingAtOnceShareTheCappedArenas) {
  const int before = heap_arenas();
  limit_heap_arenas();
  // Every thread allocates while the others do, which is what makes glibc hand out new arenas.
  constexpr int kThreads = 12;
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&start] {
      start.arrive_and_wait();
      std::vector<std::unique_ptr<char[]>> blocks;
      for (int i = 0; i < 20'000; ++i) blocks.push_back(std::make_unique<char[]>(64));
    });
  for (auto& thread : threads) thread.join();
  EXPECT_LE(heap_arenas(), std::max(before, kHeapArenas));
}

}  // namespace
