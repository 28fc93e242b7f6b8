#pragma once
// The web view's date picker is a GTK calendar drawn on the window's thread; it names months and
// weekdays (and picks the first day of the week) through the C library's locale of that thread,
// not the page's language. This gives the calling thread German dates whatever the system's
// language, as far as a German locale is installed; other threads and categories keep theirs.
#include <optional>
#include <string>

// The German locale now used for dates on this thread, or nothing when none is installed.
std::optional<std::string> use_german_dates_on_this_thread();
