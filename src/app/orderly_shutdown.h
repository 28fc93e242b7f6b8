#pragma once
// The orderly end of the program for code below the layer that knows every feature: the
// self-update runs it before its installer starts. Registered as managed state by the set-up
// hook; the routine itself is shutdown_app (startup/shutdown.h).
#include <functional>

#include "app/app_handle.h"

struct OrderlyShutdown {
  std::function<void(AppHandle&)> run;
};
