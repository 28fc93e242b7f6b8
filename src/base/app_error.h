#pragma once
// The one error value of database functions and command bodies. Its display text is what the
// user reads: database failures as "Datenbankfehler: {}", messages unchanged.
#include <expected>
#include <string>

struct AppError {
  enum class Kind { Database, Message };
  Kind kind = Kind::Message;
  std::string text;

  static AppError database(std::string text) { return {Kind::Database, std::move(text)}; }
  static AppError message(std::string text) { return {Kind::Message, std::move(text)}; }

  std::string display() const;
  bool operator==(const AppError&) const = default;
};

template <class T>
using AppResult = std::expected<T, AppError>;

inline std::unexpected<AppError> db_error(std::string text) {
  return std::unexpected(AppError::database(std::move(text)));
}
inline std::unexpected<AppError> message_error(std::string text) {
  return std::unexpected(AppError::message(std::move(text)));
}
