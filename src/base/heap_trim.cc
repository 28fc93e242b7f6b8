#include "base/heap_trim.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>

namespace {
// The free heap right after the last trim; its pages are back with the system.
std::atomic<size_t> free_at_last_trim{0};
}  // namespace

size_t kept_free_heap_bytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.fordblks > info.keepcost ? info.fordblks - info.keepcost : 0;
}

bool release_free_heap(size_t threshold) {
  const size_t free = kept_free_heap_bytes();
  size_t trimmed = free_at_last_trim.load();
  if (free < trimmed) {
    // Reused since: only what grows from here is new.
    free_at_last_trim.store(free);
    return false;
  }
  if (free - trimmed <= threshold) return false;
  malloc_trim(0);
  free_at_last_trim.store(kept_free_heap_bytes());
  return true;
}

void limit_heap_arenas() {
  if (std::getenv("MALLOC_ARENA_MAX")) return;
  mallopt(M_ARENA_MAX, kHeapArenas);
}
