#include "base/heap_trim.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>

namespace {
// The free heap right after the last trim; its pages are back with the system.
std::atomic<size_t> free_at_last_trim{0};

// AddressSanitizer replaces glibc's allocator: glibc's arenas then stay unset, and reading
// them (mallinfo2) dereferences null. Its own allocator keeps no pages to hand back here.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kGlibcAllocator = false;
#else
constexpr bool kGlibcAllocator = true;
#endif
}  // namespace

size_t kept_free_heap_bytes() {
  if constexpr (!kGlibcAllocator) return 0;
  const struct mallinfo2 info = mallinfo2();
  return info.fordblks > info.keepcost ? info.fordblks - info.keepcost : 0;
}

bool release_free_heap(size_t threshold) {
  if constexpr (!kGlibcAllocator) return false;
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
  if constexpr (!kGlibcAllocator) return;
  if (std::getenv("MALLOC_ARENA_MAX")) return;
  mallopt(M_ARENA_MAX, kHeapArenas);
}
