#pragma once
// The start-up run the program uses: the steps whose work exists so far ("ui", "backend",
// "config"), then "release", which the page finishes with "startup_ui_ready".
#include "startup_status.h"

StartupSequence default_startup_sequence();

// Step texts shared with the full sequence.
std::string ui_step_detail(std::optional<std::uint64_t> ui_ready_ms);
std::string backend_step_detail(AppHandle& app);
