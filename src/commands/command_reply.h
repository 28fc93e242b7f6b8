#pragma once
// The answer channel of one page request. Exactly one of ok/fail is called once.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/app_error.h"

class CommandReply {
 public:
  virtual ~CommandReply() = default;
  virtual void ok(nlohmann::ordered_json value) = 0;
  // The page receives the text as one JSON string.
  virtual void fail(std::string text) = 0;
};

// Answers the request as failed with the error's display text.
void error_to_reply(AppError error, CommandReply& reply);

// A member of a reply record that may be absent: its value, or null.
template <class T>
nlohmann::ordered_json opt_json(const std::optional<T>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}
