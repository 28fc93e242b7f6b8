#pragma once
// The instant the run routine began; every "ms since process start" figure counts from it.
#include <cstdint>

// Records the instant on the first call only.
void record_process_start();
// Whole milliseconds since the recorded instant, 0 when it was never recorded.
std::uint64_t ms_since_process_start();
