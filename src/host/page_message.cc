/*
 * Turns the JSON texts of one channel message into a name and payload: each text first has lone
 * surrogate escapes replaced and invalid UTF-8 made valid, then is parsed, with repeated keys
 * noted for `args`. Failures become German error texts for the page. The remaining helpers prepare
 * error and reply texts for sending back.
 */
#include "host/page_message.h"

#include <sodium.h>

#include "base/text_util.h"

namespace {

using nlohmann::json;

// Prefix of every argument error, so the page sees "Ungültige Argumente: " followed by the cause.
constexpr std::string_view kBadArgs = "Ungültige Argumente: ";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape starting at text[i], or nothing.
std::optional<unsigned> escape_at(std::string_view text, std::size_t i) {
  // A full escape needs six characters: backslash, 'u' and four hex digits.
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    int v = hex_value(text[k]);
    if (v < 0) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(v);
  }
  return unit;
}

bool is_high(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

AppResult<json> parse_json_text(std::string_view text, RepeatedJsonKeys* repeated = nullptr) {
  try {
    // Repair comes before the UTF-8 pass and the parse, so a lone surrogate never reaches the
    // parser; the key callback is installed only when the caller wants repeated keys.
    return json::parse(utf8_make_valid(repair_lone_surrogates(text)),
                       repeated ? note_repeated_keys(*repeated) : json::parser_callback_t());
  } catch (const json::exception& e) {
    return corrupt_error(e.what());
  }
}

AppResult<std::vector<std::uint8_t>> read_bytes(std::string_view text) {
  auto value = parse_json_text(text);
  if (!value || !value->is_string()) return invalid_error(std::string(kBadArgs) + "bytes ist kein Base64-Text");
  const std::string& b64 = value->get_ref<const std::string&>();
  // Capacity of three bytes per four Base64 characters plus three spare; for 8 characters that is
  // 9, and the array is then cut to the decoded size.
  std::vector<std::uint8_t> out(b64.size() / 4 * 3 + 3);
  std::size_t size = 0;
  if (sodium_base642bin(out.data(), out.size(), b64.data(), b64.size(), nullptr, &size, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return invalid_error(std::string(kBadArgs) + "bytes ist kein Base64-Text");
  out.resize(size);
  return out;
}

}  // namespace

std::string repair_lone_surrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    auto unit = escape_at(text, i);
    if (!unit) {
      // Another escape ("\\", "\""): copy it whole so its second character is not read as a start.
      out += text[i];
      if (i + 1 < text.size()) out += text[++i];
      continue;
    }
    if (is_high(*unit)) {
      auto next = escape_at(text, i + 6);
      // A high surrogate followed directly by a low one is a valid pair: all 12 characters are
      // copied and i moves past them (11 plus the loop's step).
      if (next && is_low(*next)) {
        out.append(text.substr(i, 12));
        i += 11;
        continue;
      }
      out += "\\ufffd";
    } else if (is_low(*unit)) {
      out += "\\ufffd";
    } else {
      out.append(text.substr(i, 6));
    }
    // Together with the loop's step this skips the six characters of the escape just handled.
    i += 5;
  }
  return out;
}

AppResult<PageMessage> read_page_message(const PageMessageParts& parts) {
  PageMessage message;
  if (!parts.cmd) return invalid_error("Ungültige Nachricht");
  auto name = parse_json_text(*parts.cmd);
  // `cmd` is JSON text and must decode to a string; the decoded name may hold NUL.
  if (!name || !name->is_string()) return invalid_error("Ungültige Nachricht");
  message.name = name->get<std::string>();

  // The conflict check comes before the args_error check, so a page that sent bytes with
  // unreadable args gets the conflict error.
  if (parts.bytes && (parts.args || parts.args_error))
    return invalid_error(std::string(kBadArgs) + "args und bytes zugleich gesendet");
  if (parts.args_error)
    return invalid_error(std::string(kBadArgs) + "nicht als JSON lesbar (" + *parts.args_error + ")");
  if (parts.bytes) {
    auto bytes = read_bytes(*parts.bytes);
    if (!bytes) return std::unexpected(bytes.error());
    message.payload = std::move(*bytes);
  } else if (parts.args) {
    RepeatedJsonKeys repeated;
    auto args = parse_json_text(*parts.args, &repeated);
    if (!args) return invalid_error(std::string(kBadArgs) + args.error().text);
    message.payload = std::move(*args);
    message.repeated_keys = std::move(repeated.in_member);
  } else {
    // Neither member present: the command receives an empty object.
    message.payload = json::object();
  }
  return message;
}

std::string page_error_text(std::string_view text) {
  const std::string valid = utf8_make_valid(text);
  std::string out;
  out.reserve(valid.size());
  for (char c : valid) {
    // The check runs on the UTF-8-valid text, so only real NUL bytes are escaped.
    if (c == '\0') {
      out += "\\u0000";
    } else {
      out += c;
    }
  }
  return out;
}

std::string reply_json_text(const nlohmann::ordered_json& value) {
  // The replace handler writes invalid UTF-8 as U+FFFD instead of throwing; non-ASCII stays
  // unescaped.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}
