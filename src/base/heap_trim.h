#pragma once
// Gives freed heap memory back to the system. glibc keeps the pages a large reply and its rows
// freed (tens of MiB after a report) for reuse; a program that sits in the tray all day should not.
#include <cstddef>

// Heap memory freed but kept by the allocator (all arenas), in bytes. Pages already given back
// still count: the chunks stay free.
size_t kept_free_heap_bytes();

// Gives the free pages of every arena back when the free heap grew by more than `threshold`
// since the last time it did. True when it did.
bool release_free_heap(size_t threshold);

inline constexpr size_t kHeapTrimThreshold = 4u << 20;

// glibc gives each thread that meets a busy arena a new one, up to eight per core, and every
// arena keeps its own partly used pages: a program with a few dozen threads that mostly wait
// holds many half-empty arenas. Caps them at kHeapArenas; call before the first thread starts.
// A MALLOC_ARENA_MAX set in the environment wins.
void limit_heap_arenas();

inline constexpr int kHeapArenas = 2;
