/*
 * Builds the user-facing text of an error; only database failures get a prefix.
 */
#include "base/app_error.h"

std::string AppError::display() const {
  if (kind == Kind::Database) return "Datenbankfehler: " + text;
  return text;
}
