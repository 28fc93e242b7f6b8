/*
 * Turns the store's appdetails reply into a StoreResult. fetch_store_details performs the GET and
 * maps HTTP failures to German messages, and parse_store_reply reads the JSON object keyed by the
 * app id. A non-object entry, a success flag that is missing or not true, or data naming another
 * app id all mean not found. Malformed JSON, a missing id key or a missing data field are
 * failures. details_of copies each wanted member only as trimmed, non-blank text, so blank or
 * non-string values become absent fields.
 */
#include "metadata/store_details.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/text_util.h"

namespace {

using nlohmann::json;

// Only strings count; numbers, null and objects give nothing. For example, " Valve " gives "Valve"
// and "  " gives nothing.
std::optional<std::string> text_of(const json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string_view trimmed = trim_unicode_space(value.get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> member_text(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? std::nullopt : text_of(*it);
}

// Non-string and blank elements are skipped: ["A", "", 3, "B"] gives "A, B", and when nothing is
// left the field is absent.
std::optional<std::string> joined_texts(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return std::nullopt;
  std::string out;
  for (const json& element : *it) {
    auto text = text_of(element);
    if (!text) continue;
    if (!out.empty()) out += ", ";
    out += *text;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// Builds a new string from the gaps between hits, so text that has been inserted is never searched
// again within the same call.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(text, pos);
  text = std::move(out);
}

// Data that is not an object yields a StoreDetails with every field absent.
StoreDetails details_of(const json& data) {
  StoreDetails d;
  if (!data.is_object()) return d;
  d.store_name = member_text(data, "name");
  d.app_type = member_text(data, "type");
  d.developers = joined_texts(data, "developers");
  d.publishers = joined_texts(data, "publishers");
  // The date is nested: release_date must be an object, and its "date" member is the text.
  if (auto date = data.find("release_date"); date != data.end() && date->is_object())
    d.release_date = member_text(*date, "date");
  if (auto description = member_text(data, "short_description"))
    d.short_description = replace_html_entities(std::move(*description));
  d.header_url = member_text(data, "header_image");
  // background_raw is preferred; "background" is used only when that gives no text.
  d.background_url = member_text(data, "background_raw");
  if (!d.background_url) d.background_url = member_text(data, "background");
  return d;
}

}  // namespace

// Each pass works on the previous pass's output, so "&amp;lt;" becomes "&lt;" and then "<", while
// "&amp;quot;" ends as "&quot;" because the quote pass has already run.
std::string replace_html_entities(std::string text) {
  replace_all(text, "&quot;", "\"");
  replace_all(text, "&#39;", "'");
  replace_all(text, "&amp;", "&");
  replace_all(text, "&lt;", "<");
  replace_all(text, "&gt;", ">");
  return text;
}

StoreResult parse_store_reply(uint32_t app_id, std::string_view body) {
  json root;
  try {
    root = json::parse(body);
  } catch (const json::exception& e) {
    // The parser reports malformed input by throwing; the message keeps the parser's own text.
    return StoreFailure{fmt::format("Ungültiges JSON: {}", e.what())};
  }
  const std::string key = std::to_string(app_id);
  if (!root.is_object() || !root.contains(key)) return StoreFailure{"App ID fehlt in der Antwort"};
  const json& entry = root[key];
  if (!entry.is_object()) return StoreNotFound{};
  auto success = entry.find("success");
  // Only a real boolean true counts; "true" as a string or 1 means not found.
  if (success == entry.end() || !success->is_boolean() || !success->get<bool>()) return StoreNotFound{};
  auto data = entry.find("data");
  // success is true but there is no data, which is a malformed reply rather than an unknown app.
  if (data == entry.end()) return StoreFailure{"Feld 'data' fehlt"};
  if (data->is_object()) {
    // The store answers for another app when it redirects an id; that is no data for ours.
    if (auto id = data->find("steam_appid"); id != data->end()) {
      // The parser keeps every non-negative integer unsigned; negatives and fractions are not examined.
      if (id->is_number_unsigned() && id->get<uint64_t>() != app_id) return StoreNotFound{};
    }
  }
  return details_of(*data);
}

StoreResult fetch_store_details(HttpAgent& agent, std::string_view store_base, uint32_t app_id) {
  // The app id goes into the query, and l=german asks for German texts.
  const std::string url = fmt::format("{}/api/appdetails?appids={}&l=german", store_base, app_id);
  auto reply = agent.get(url, kMaxStoreReplyBytes);
  if (!reply) {
    const HttpFailure& f = reply.error();
    // Cancellation is reported like a transport failure, and 429 gets its own message.
    switch (f.kind) {
      case HttpFailure::Kind::Status:
        if (f.status == 429) return StoreFailure{"Steam drosselt Anfragen (429)"};
        return StoreFailure{fmt::format("HTTP {}", f.status)};
      case HttpFailure::Kind::Read:
        return StoreFailure{fmt::format("Antwort nicht lesbar: {}", f.text)};
      case HttpFailure::Kind::Transport:
      case HttpFailure::Kind::Cancelled:
        return StoreFailure{fmt::format("Netzwerkfehler: {}", f.text)};
    }
  }
  // A reply cut at the limit is incomplete JSON, so it is reported by size rather than passed to
  // the parser.
  if (reply->body_cut)
    return StoreFailure{fmt::format("Antwort nicht lesbar: Antwort größer als {} Bytes", kMaxStoreReplyBytes)};
  return parse_store_reply(app_id, reply->body);
}
