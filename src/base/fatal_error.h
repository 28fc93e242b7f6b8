#pragma once
// The fatal-error hook: every fatal error leaves one PANIC line "thread '{name}': {description}"
// in the log, with the thread's full name.
#include <source_location>
#include <string_view>

// Installs the hook for uncaught exceptions (keeps and then calls the previous terminate handler).
void install_fatal_error_hook();

// Logs the PANIC line for the calling thread ("unnamed" when it has no name).
void report_thread_panic(std::string_view description);

// Stops the program: PANIC line, message on standard error, exit code 101.
[[noreturn]] void fatal_error(std::string_view message, std::source_location where = std::source_location::current());
