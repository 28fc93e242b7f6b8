#pragma once
// Names the calling thread. Linux keeps only 15 bytes of a thread name, so the full name is
// also kept per thread for log lines that need it.
#include <string>

void set_current_thread_name(const std::string& name);
// The full name given by set_current_thread_name, or "main"/"<unnamed>" otherwise.
std::string current_thread_name();
