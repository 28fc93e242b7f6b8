/*
 * Implements the argument readers. Each one finds the key in the request's JSON object payload and
 * converts the member with a typed converter. Any converter reason is wrapped in the full "invalid
 * args" text that names the key and the command. describe names wrong-kind values in those
 * reasons, and the integer converter checks ranges against the target type. The remaining
 * functions check the whole payload before arms run, report repeated keys, and fetch managed
 * states for ArgReader.
 */
#include "commands/args.h"

#include <limits>

#include "app/app_state.h"
#include "base/text_util.h"
#include "startup/status.h"
#include "update/updater.h"

namespace args_detail {

// For example, key "id" on a command named "x" with reason "invalid type: null, expected i64"
// gives "invalid args `id` for command `x`: invalid type: null, expected i64".
AppError invalid_args(const CommandRequest& req, std::string_view key, std::string_view reason) {
  return AppError::message("invalid args `" + std::string(key) + "` for command `" + req.name +
                           "`: " + std::string(reason));
}

std::string describe(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case nlohmann::json::value_t::string: {
      // Cut before quoting, so a huge argument never makes a huge error text.
      const std::string shown = echo_text(v.get_ref<const std::string&>());
      // Dumping the cut text as a JSON string escapes quotes and control characters. The replace
      // handler substitutes invalid UTF-8 bytes, where the default strict handler would throw.
      return "string " + nlohmann::json(shown).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    // Covers the remaining kinds, such as binary and discarded values.
    default:
      return "value";
  }
}

// A bytes payload fails whatever `required` says. Any other payload that is not an object behaves
// as if it had no members: required keys are reported missing and optional ones come back null.
ArgResult<const nlohmann::json*> find_member(const CommandRequest& req, std::string_view key, bool required) {
  if (std::holds_alternative<std::vector<std::uint8_t>>(req.payload))
    return std::unexpected(invalid_args(req, key,
                                        "command " + req.name + " expected a value for key " + std::string(key) +
                                            " but the IPC call used a bytes payload"));
  const auto& payload = std::get<nlohmann::json>(req.payload);
  const nlohmann::json* member = nullptr;
  if (payload.is_object()) {
    auto it = payload.find(key);
    if (it != payload.end()) member = &*it;
  }
  if (!member) {
    if (!required) return nullptr;
    return std::unexpected(invalid_args(req, key, "command " + req.name + " missing required key " + std::string(key)));
  }
  // An explicit null counts as absent only for optional reads. A required read passes null on to
  // its converter, which rejects it as the wrong kind.
  if (!required && member->is_null()) return nullptr;
  return member;
}

}  // namespace args_detail

namespace {

using args_detail::describe;
using nlohmann::json;

AppResult<bool> convert_bool(const json& v) {
  if (v.is_boolean()) return v.get<bool>();
  return std::unexpected(AppError::message("invalid type: " + describe(v) + ", expected a boolean"));
}

AppResult<std::string> convert_text(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  return std::unexpected(AppError::message("invalid type: " + describe(v) + ", expected a string"));
}

// Integers only: a float (even 1.0) is refused, out-of-range values are named.
template <class T>
AppResult<T> convert_int(const json& v, std::string_view type_name) {
  // Names the value by its own dump. For example, 4294967296 read as u32 gives "invalid value:
  // integer `4294967296`, expected u32".
  const auto out_of_range = [&] {
    return std::unexpected(
        AppError::message("invalid value: integer `" + v.dump() + "`, expected " + std::string(type_name)));
  };
  // nlohmann's parser stores non-negative integers as unsigned, so values from 0 up to 2^64-1
  // arrive here and only the upper bound needs checking.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(u);
    return out_of_range();
  }
  // is_number_integer is also true for unsigned values, so this test must come after the unsigned
  // branch. It mainly sees negative numbers.
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if constexpr (std::is_signed_v<T>) {
      if (i >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
          i <= static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        return static_cast<T>(i);
    } else {
      // For an unsigned target, a negative value such as -1 fails on the first test before the
      // cast to uint64_t could wrap it to a huge number.
      if (i >= 0 && static_cast<std::uint64_t>(i) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return static_cast<T>(i);
    }
    return out_of_range();
  }
  // Floats, including 1.0, strings, null and composites all end here as the wrong kind.
  return std::unexpected(AppError::message("invalid type: " + describe(v) + ", expected " + std::string(type_name)));
}

// Each converter is built once as a std::function and shared by the plain and optional readers
// below.
const ArgConverter<bool> as_bool = convert_bool;
const ArgConverter<std::string> as_text = convert_text;
const ArgConverter<std::int64_t> as_i64 = [](const json& v) { return convert_int<std::int64_t>(v, "i64"); };
const ArgConverter<std::uint32_t> as_u32 = [](const json& v) { return convert_int<std::uint32_t>(v, "u32"); };
const ArgConverter<std::uint64_t> as_u64 = [](const json& v) { return convert_int<std::uint64_t>(v, "u64"); };

}  // namespace

ArgResult<bool> read_bool(const CommandRequest& req, std::string_view key) { return read_converted(req, key, as_bool); }
ArgResult<std::int64_t> read_i64(const CommandRequest& req, std::string_view key) {
  return read_converted(req, key, as_i64);
}
ArgResult<std::uint32_t> read_u32(const CommandRequest& req, std::string_view key) {
  return read_converted(req, key, as_u32);
}
ArgResult<std::string> read_text(const CommandRequest& req, std::string_view key) {
  return read_converted(req, key, as_text);
}
ArgResult<std::optional<bool>> read_opt_bool(const CommandRequest& req, std::string_view key) {
  return read_opt_converted(req, key, as_bool);
}
ArgResult<std::optional<std::uint32_t>> read_opt_u32(const CommandRequest& req, std::string_view key) {
  return read_opt_converted(req, key, as_u32);
}
ArgResult<std::optional<std::uint64_t>> read_opt_u64(const CommandRequest& req, std::string_view key) {
  return read_opt_converted(req, key, as_u64);
}
ArgResult<std::optional<std::int64_t>> read_opt_i64(const CommandRequest& req, std::string_view key) {
  return read_opt_converted(req, key, as_i64);
}
ArgResult<std::optional<std::string>> read_opt_text(const CommandRequest& req, std::string_view key) {
  return read_opt_converted(req, key, as_text);
}

std::string state_not_managed_text(std::string_view key, std::string_view command) {
  return "state not managed for field `" + std::string(key) + "` on command `" + std::string(command) +
         "`. You must call `.manage()` before using this command";
}

// Keys without repeats give an empty span. The span views the vector stored in `req`, so it is
// valid only while `req` lives unchanged.
std::span<const std::string> repeated_argument_keys(const CommandRequest& req, std::string_view key) {
  auto it = req.repeated_keys.find(key);
  if (it == req.repeated_keys.end()) return {};
  return it->second;
}

// Objects and bytes payloads pass untouched. Null is replaced in place by {}, so later member
// lookups see an object.
AppResult<void> accept_argument_payload(CommandRequest& req) {
  auto* payload = std::get_if<nlohmann::json>(&req.payload);
  if (!payload || payload->is_object()) return {};
  if (payload->is_null()) {
    *payload = nlohmann::json::object();
    return {};
  }
  return std::unexpected(
      args_detail::invalid_args(req, "args", "invalid type: " + describe(*payload) + ", expected a map"));
}

AppError invalid_arg_value(const CommandRequest& req, std::string_view key, const nlohmann::json& value,
                           std::string_view expected) {
  return args_detail::invalid_args(req, key,
                                   "invalid value: " + describe(value) + ", expected " + std::string(expected));
}

// The key strings appear only in the state-not-managed text; the lookup itself is by type.
std::shared_ptr<AppState> ArgReader::app_state() { return take(read_state<AppState>(req_, "state")); }
std::shared_ptr<Startup> ArgReader::startup() { return take(read_state<Startup>(req_, "startup")); }
std::shared_ptr<Updater> ArgReader::updater() { return take(read_state<Updater>(req_, "updater")); }
