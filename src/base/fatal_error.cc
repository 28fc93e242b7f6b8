/*
 * Reports fatal failures in the log, with the thread's name, before the process ends.
 * install_fatal_error_hook puts on_terminate in front of the earlier terminate handler, which is
 * still called afterwards, and fatal_error writes a message stamped with file, line and column to
 * the log and stderr, then exits at once with status 101 without running exit handlers.
 */
#include "base/fatal_error.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "base/log.h"
#include "base/thread_name.h"

namespace {

std::terminate_handler previous_handler = nullptr;

std::string panic_thread_name() {
  std::string name = current_thread_name();
  // Log lines say "unnamed" where current_thread_name gives "<unnamed>".
  return name == "<unnamed>" ? "unnamed" : name;
}

void on_terminate() {
  std::string what = "terminate called without an active exception";
  // Rethrowing the current exception is how its message is read; anything not derived from
  // std::exception is reported as unknown.
  if (auto e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      what = ex.what();
    } catch (...) {
      what = "unknown exception";
    }
  }
  report_thread_panic(what);
  if (previous_handler) previous_handler();
  // Reached if the previous handler returns, so the process still ends.
  std::abort();
}

}  // namespace

void install_fatal_error_hook() {
  std::terminate_handler old = std::set_terminate(on_terminate);
  // Installing twice would make on_terminate its own previous handler and call itself; the check
  // keeps the earlier handler instead.
  if (old != on_terminate) previous_handler = old;
}

void report_thread_panic(std::string_view description) {
  log_line("PANIC", "thread '" + panic_thread_name() + "': " + std::string(description));
}

void fatal_error(std::string_view message, std::source_location where) {
  std::string description = std::string(where.file_name()) + ":" + std::to_string(where.line()) + ":" +
                            std::to_string(where.column()) + ": " + std::string(message);
  report_thread_panic(description);
  std::fprintf(stderr, "thread '%s' panicked at %s\n", panic_thread_name().c_str(), description.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}
