#pragma once
// The one error value of the program: a kind callers can branch on and a text. Its display text
// is what the user reads: database failures as "Datenbankfehler: {}", every other kind unchanged.
#include <expected>
#include <string>

struct AppError {
  enum class Kind {
    Database,  // SQLite refused or failed
    Message,   // a text meant for the user as it stands
    Io,        // the OS said no (file, process, socket, desktop service)
    Corrupt,   // a file or peer sent something unreadable
    Invalid,   // a bad argument or request
    NotSetUp,  // something the call needs is not there (no keyring, no folder chosen)
  };
  Kind kind = Kind::Message;
  std::string text;

  static AppError database(std::string text) { return {Kind::Database, std::move(text)}; }
  static AppError message(std::string text) { return {Kind::Message, std::move(text)}; }
  static AppError io(std::string text) { return {Kind::Io, std::move(text)}; }
  static AppError corrupt(std::string text) { return {Kind::Corrupt, std::move(text)}; }
  static AppError invalid(std::string text) { return {Kind::Invalid, std::move(text)}; }
  static AppError not_set_up(std::string text) { return {Kind::NotSetUp, std::move(text)}; }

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
inline std::unexpected<AppError> io_error(std::string text) { return std::unexpected(AppError::io(std::move(text))); }
inline std::unexpected<AppError> corrupt_error(std::string text) {
  return std::unexpected(AppError::corrupt(std::move(text)));
}
inline std::unexpected<AppError> invalid_error(std::string text) {
  return std::unexpected(AppError::invalid(std::move(text)));
}
inline std::unexpected<AppError> not_set_up_error(std::string text) {
  return std::unexpected(AppError::not_set_up(std::move(text)));
}
