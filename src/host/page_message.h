#pragma once
// Reading one message of the command channel "ipc". The page posts {cmd, args} (args a JSON
// object) or {cmd, bytes} (bytes: Base64 of binary data); the web view hands each member over as
// JSON text. Nothing is lost on the way: the name is taken whole (NUL included), a lone UTF-16
// surrogate becomes U+FFFD, arguments that cannot be read are one error, never `{}`, and a key
// that an argument's object holds twice is noted for the command to judge.
#include <optional>
#include <string>
#include <string_view>

#include "base/app_error.h"
#include "base/json_repeated_keys.h"
#include "host/host_callbacks.h"

struct PageMessageParts {
  std::optional<std::string> cmd;         // JSON text of `cmd`; nothing when it is no string
  std::optional<std::string> args;        // JSON text of `args`; nothing when absent or null
  std::optional<std::string> args_error;  // why `args` has no JSON text (a cyclic object)
  std::optional<std::string> bytes;       // JSON text of `bytes`; nothing when absent or null
};

struct PageMessage {
  std::string name;
  PagePayload payload;  // {} when the page sent no arguments
  // Keys that an argument's object held more than once, by argument; the payload kept the last
  // value of each.
  RepeatedKeysByMember repeated_keys;
};

// The command, or the error text the page receives ("Ungültige Nachricht",
// "Ungültige Argumente: …"); the command does not run then.
AppResult<PageMessage> read_page_message(const PageMessageParts& parts);

// JSON text with each \u escape of a lone UTF-16 surrogate replaced by \ufffd.
std::string repair_lone_surrogates(std::string_view json_text);

// A text as the page can receive it through the error channel, which ends at NUL: valid UTF-8,
// NUL written as the six characters \u0000.
std::string page_error_text(std::string_view text);

// The JSON text of a reply, as the page's bridge parses it (invalid UTF-8 becomes U+FFFD).
std::string reply_json_text(const nlohmann::ordered_json& value);
