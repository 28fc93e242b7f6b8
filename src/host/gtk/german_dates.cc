#include "host/gtk/german_dates.h"

#include <locale.h>

#include <array>

std::optional<std::string> use_german_dates_on_this_thread() {
  // Systems name the same locale in several spellings; any German region has the same names.
  static constexpr std::array kNames = {"de_DE.UTF-8", "de_DE.utf8",  "de_AT.UTF-8", "de_CH.UTF-8",
                                        "de_LU.UTF-8", "de_BE.UTF-8", "de_IT.UTF-8", "de_LI.UTF-8"};
  for (const char* name : kNames) {
    locale_t base = duplocale(uselocale(static_cast<locale_t>(nullptr)));
    if (base == static_cast<locale_t>(nullptr)) return std::nullopt;
    // UTF-8 character handling too: the calendar converts the names from the locale's charset.
    locale_t german = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, name, base);
    if (german == static_cast<locale_t>(nullptr)) {
      freelocale(base);
      continue;
    }
    // Kept for the thread's life.
    uselocale(german);
    return std::string(name);
  }
  return std::nullopt;
}
