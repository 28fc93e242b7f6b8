#pragma once
// Argument readers of the command arms. Each returns the value or the full text with which the
// request is answered: "invalid args `{key}` for command `{name}`: {reason}" for JSON arguments,
// the state-not-managed text for managed states. Optional readers treat null as absent.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatcher.h"

template <class T>
using ArgResult = std::expected<T, std::string>;

ArgResult<bool> read_bool(const CommandRequest& req, std::string_view key);
ArgResult<std::int64_t> read_i64(const CommandRequest& req, std::string_view key);
ArgResult<std::uint32_t> read_u32(const CommandRequest& req, std::string_view key);
ArgResult<std::string> read_text(const CommandRequest& req, std::string_view key);

ArgResult<std::optional<bool>> read_opt_bool(const CommandRequest& req, std::string_view key);
ArgResult<std::optional<std::uint32_t>> read_opt_u32(const CommandRequest& req,
                                                     std::string_view key);
ArgResult<std::optional<std::uint64_t>> read_opt_u64(const CommandRequest& req,
                                                     std::string_view key);
ArgResult<std::optional<std::int64_t>> read_opt_i64(const CommandRequest& req,
                                                    std::string_view key);
ArgResult<std::optional<std::string>> read_opt_text(const CommandRequest& req,
                                                    std::string_view key);

// A record argument: `parse` turns the JSON object into T or gives the reason it cannot.
template <class T>
using RecordParser = std::function<std::expected<T, std::string>(const nlohmann::json&)>;

namespace args_detail {
// The member under `key`: null when absent (optional) or the reader's failure text.
ArgResult<const nlohmann::json*> find_member(const CommandRequest& req, std::string_view key,
                                             bool required);
std::string invalid_args(const CommandRequest& req, std::string_view key, std::string_view reason);
std::string describe(const nlohmann::json& value);
}  // namespace args_detail

namespace args_detail {
// A record member: an object that `parse` accepts.
template <class T>
ArgResult<T> parse_record(const CommandRequest& req, std::string_view key, std::string_view record_name,
                          const RecordParser<T>& parse, const nlohmann::json& v) {
  if (!v.is_object())
    return std::unexpected(
        invalid_args(req, key, "invalid type: " + describe(v) + ", expected struct " + std::string(record_name)));
  auto parsed = parse(v);
  if (!parsed) return std::unexpected(invalid_args(req, key, parsed.error()));
  return std::move(*parsed);
}
}  // namespace args_detail

template <class T>
ArgResult<std::optional<T>> read_opt_record(const CommandRequest& req, std::string_view key,
                                            std::string_view record_name,
                                            const RecordParser<T>& parse) {
  auto member = args_detail::find_member(req, key, false);
  if (!member) return std::unexpected(member.error());
  if (!*member) return std::optional<T>();
  auto parsed = args_detail::parse_record(req, key, record_name, parse, **member);
  if (!parsed) return std::unexpected(std::move(parsed).error());
  return std::optional<T>(std::move(*parsed));
}

template <class T>
ArgResult<T> read_record(const CommandRequest& req, std::string_view key,
                         std::string_view record_name, const RecordParser<T>& parse) {
  auto member = args_detail::find_member(req, key, true);
  if (!member) return std::unexpected(member.error());
  return args_detail::parse_record(req, key, record_name, parse, **member);
}

std::string state_not_managed_text(std::string_view key, std::string_view command);

// A managed state argument (`state`, `startup`), looked up by type.
template <class T>
ArgResult<std::shared_ptr<T>> read_state(const CommandRequest& req, std::string_view key) {
  auto object = req.app->states().get<T>();
  if (!object) return std::unexpected(state_not_managed_text(key, req.name));
  return object;
}
