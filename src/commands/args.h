#pragma once
// Argument readers of the command arms. Each returns the value or, as a Message error, the full
// text with which the request is answered: "invalid args `{key}` for command `{name}`: {reason}"
// for JSON arguments, the state-not-managed text for managed states. Optional readers treat null
// as absent. Values quoted back in a reason are cut to about 200 characters.
//
// An arm reads all its arguments in one go, in their declared order, into a struct:
//   struct Args { std::shared_ptr<AppState> state; int64_t id; };
//   auto args = read_args(req, [](ArgReader& a) { return Args{a.app_state(), a.i64("id")}; });
//   if (!args) return std::unexpected(args.error());
// The first failing argument is the one reported; the reads after it give default values.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/app_error.h"
#include "commands/dispatcher.h"

struct AppState;
class Startup;
struct Updater;

template <class T>
using ArgResult = AppResult<T>;

ArgResult<bool> read_bool(const CommandRequest& req, std::string_view key);
ArgResult<std::int64_t> read_i64(const CommandRequest& req, std::string_view key);
ArgResult<std::uint32_t> read_u32(const CommandRequest& req, std::string_view key);
ArgResult<std::string> read_text(const CommandRequest& req, std::string_view key);

ArgResult<std::optional<bool>> read_opt_bool(const CommandRequest& req, std::string_view key);
ArgResult<std::optional<std::uint32_t>> read_opt_u32(const CommandRequest& req, std::string_view key);
ArgResult<std::optional<std::uint64_t>> read_opt_u64(const CommandRequest& req, std::string_view key);
ArgResult<std::optional<std::int64_t>> read_opt_i64(const CommandRequest& req, std::string_view key);
ArgResult<std::optional<std::string>> read_opt_text(const CommandRequest& req, std::string_view key);

// A member converted by `convert`, which gives the value or the reason (a Message error) it
// cannot; records and other composite arguments are read this way.
template <class T>
using ArgConverter = std::function<AppResult<T>(const nlohmann::json&)>;
template <class T>
ArgResult<T> read_converted(const CommandRequest& req, std::string_view key, const ArgConverter<T>& convert);
template <class T>
ArgResult<std::optional<T>> read_opt_converted(const CommandRequest& req, std::string_view key,
                                               const ArgConverter<T>& convert);
// A JSON object that `parse` accepts; other kinds fail with "expected struct {record_name}".
template <class T>
ArgResult<T> read_record(const CommandRequest& req, std::string_view key, std::string_view record_name,
                         const ArgConverter<T>& parse);
template <class T>
ArgResult<std::optional<T>> read_opt_record(const CommandRequest& req, std::string_view key,
                                            std::string_view record_name, const ArgConverter<T>& parse);

std::string state_not_managed_text(std::string_view key, std::string_view command);

// The keys that the object under `key` held more than once in the page's message (the payload
// kept the last value of each), for a record that takes each of its fields once.
std::span<const std::string> repeated_argument_keys(const CommandRequest& req, std::string_view key);

// What the dispatcher checks before any arm runs: the arguments are one JSON object. JSON null
// counts as none and becomes `{}`; any other JSON value is refused with the argument error for
// `args` (the member of the page message that carries them). A bytes payload passes: the
// readers refuse it key by key.
AppResult<void> accept_argument_payload(CommandRequest& req);

// The argument error for a value of the right kind that the command cannot take
// ("invalid value: {value}, expected {expected}").
AppError invalid_arg_value(const CommandRequest& req, std::string_view key, const nlohmann::json& value,
                           std::string_view expected);

// A managed state argument (`state`, `startup`), looked up by type.
template <class T>
ArgResult<std::shared_ptr<T>> read_state(const CommandRequest& req, std::string_view key) {
  auto object = req.app->states().get<T>();
  if (!object) return std::unexpected(AppError::message(state_not_managed_text(key, req.name)));
  return object;
}

// Reads arguments in call order and keeps the first failure; after it every read gives a
// default value and its own failure is ignored. Use it through read_args.
class ArgReader {
 public:
  explicit ArgReader(const CommandRequest& req) : req_(req) {}

  // The managed `state` (AppState), `startup` (Startup) and `updater` (Updater).
  std::shared_ptr<AppState> app_state();
  std::shared_ptr<Startup> startup();
  std::shared_ptr<Updater> updater();
  bool boolean(std::string_view key) { return take(read_bool(req_, key)); }
  std::int64_t i64(std::string_view key) { return take(read_i64(req_, key)); }
  std::uint32_t u32(std::string_view key) { return take(read_u32(req_, key)); }
  std::string text(std::string_view key) { return take(read_text(req_, key)); }
  std::optional<bool> opt_bool(std::string_view key) { return take(read_opt_bool(req_, key)); }
  std::optional<std::uint32_t> opt_u32(std::string_view key) { return take(read_opt_u32(req_, key)); }
  std::optional<std::uint64_t> opt_u64(std::string_view key) { return take(read_opt_u64(req_, key)); }
  std::optional<std::int64_t> opt_i64(std::string_view key) { return take(read_opt_i64(req_, key)); }
  std::optional<std::string> opt_text(std::string_view key) { return take(read_opt_text(req_, key)); }
  template <class T>
  std::optional<T> opt_converted(std::string_view key, const ArgConverter<T>& convert) {
    return take(read_opt_converted<T>(req_, key, convert));
  }
  template <class T>
  T record(std::string_view key, std::string_view record_name, const ArgConverter<T>& parse) {
    return take(read_record<T>(req_, key, record_name, parse));
  }
  template <class T>
  std::optional<T> opt_record(std::string_view key, std::string_view record_name, const ArgConverter<T>& parse) {
    return take(read_opt_record<T>(req_, key, record_name, parse));
  }

  const std::optional<AppError>& failure() const { return failure_; }

 private:
  template <class T>
  T take(AppResult<T> read) {
    if (failure_) return T{};
    if (!read) {
      failure_ = std::move(read).error();
      return T{};
    }
    return std::move(*read);
  }
  const CommandRequest& req_;
  std::optional<AppError> failure_;
};

// Runs `build(reader)`, which reads every argument and returns them (a struct filled with braces,
// which keep the reading order), and gives that value or the first argument failure.
template <class Build>
auto read_args(const CommandRequest& req, Build&& build) -> AppResult<std::invoke_result_t<Build&, ArgReader&>> {
  ArgReader reader(req);
  auto values = build(reader);
  if (reader.failure()) return std::unexpected(*reader.failure());
  return values;
}

namespace args_detail {
// The member under `key`: null when absent (optional) or the reader's failure.
ArgResult<const nlohmann::json*> find_member(const CommandRequest& req, std::string_view key, bool required);
AppError invalid_args(const CommandRequest& req, std::string_view key, std::string_view reason);
// How a value of the wrong kind is named in a reason; strings are quoted, cut to ~200 characters.
std::string describe(const nlohmann::json& value);
}  // namespace args_detail

template <class T>
ArgResult<std::optional<T>> read_opt_converted(const CommandRequest& req, std::string_view key,
                                               const ArgConverter<T>& convert) {
  auto member = args_detail::find_member(req, key, false);
  if (!member) return std::unexpected(member.error());
  if (!*member) return std::optional<T>();
  auto value = convert(**member);
  if (!value) return std::unexpected(args_detail::invalid_args(req, key, value.error().text));
  return std::optional<T>(std::move(*value));
}

template <class T>
ArgResult<T> read_converted(const CommandRequest& req, std::string_view key, const ArgConverter<T>& convert) {
  auto member = args_detail::find_member(req, key, true);
  if (!member) return std::unexpected(member.error());
  auto value = convert(**member);
  if (!value) return std::unexpected(args_detail::invalid_args(req, key, value.error().text));
  return std::move(*value);
}

namespace args_detail {
template <class T>
ArgConverter<T> as_record(std::string_view record_name, const ArgConverter<T>& parse) {
  return [name = std::string(record_name), parse](const nlohmann::json& v) -> AppResult<T> {
    if (!v.is_object())
      return std::unexpected(AppError::message("invalid type: " + describe(v) + ", expected struct " + name));
    return parse(v);
  };
}
}  // namespace args_detail

template <class T>
ArgResult<T> read_record(const CommandRequest& req, std::string_view key, std::string_view record_name,
                         const ArgConverter<T>& parse) {
  return read_converted<T>(req, key, args_detail::as_record(record_name, parse));
}

template <class T>
ArgResult<std::optional<T>> read_opt_record(const CommandRequest& req, std::string_view key,
                                            std::string_view record_name, const ArgConverter<T>& parse) {
  return read_opt_converted<T>(req, key, args_detail::as_record(record_name, parse));
}
