#include "base/app_error.h"

#include <gtest/gtest.h>

namespace {

// Only a database failure gains a prefix; every other kind shows its text as it stands, so
// choosing a kind never changes what the user reads.
TEST(AppError, DisplayAddsAPrefixOnlyToDatabaseFailures) {
  const struct {
    AppError error;
    const char* shown;
  } cases[] = {
      {AppError::database("disk I/O error"), "Datenbankfehler: disk I/O error"},
      {AppError::message("Export ist zu groß."), "Export ist zu groß."},
      {AppError::io("No such file or directory (os error 2)"), "No such file or directory (os error 2)"},
      {AppError::corrupt("Archiv endet vorzeitig"), "Archiv endet vorzeitig"},
      {AppError::invalid("unbekannter Schalter /X"), "unbekannter Schalter /X"},
      {AppError::not_set_up("the updater has no endpoint"), "the updater has no endpoint"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.shown);
}

}  // namespace
