#pragma once
// The HEAD request that tells whether a cover image exists: https only (redirects too), 6 s per
// request, and given up at once when `stop` is set, so a shutdown is not held up by the network.
#include <atomic>

#include "discord/presence_inputs.h"

inline constexpr long kCoverProbeTimeoutMs = 6000;

CoverProbe make_cover_probe(const std::atomic<bool>* stop);
