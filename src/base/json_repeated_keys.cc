#include "base/json_repeated_keys.h"

#include <algorithm>
#include <memory>
#include <set>

namespace {

using nlohmann::json;

void add_once(std::vector<std::string>& keys, const std::string& key) {
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
}

struct Watch {
  explicit Watch(RepeatedJsonKeys& o) : out(&o) {}
  RepeatedJsonKeys* out;
  bool root_is_object = false;
  std::set<std::string> root_keys;
  std::string member;  // the root member whose value is being read
  std::set<std::string> member_keys;
};

}  // namespace

json::parser_callback_t note_repeated_keys(RepeatedJsonKeys& out) {
  auto watch = std::make_shared<Watch>(out);
  // Keys of the root object arrive at depth 1, keys of an object directly under one of its
  // members at depth 2; deeper objects and objects inside arrays are not looked at.
  return [watch](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start && depth == 0) watch->root_is_object = true;
    if (event != json::parse_event_t::key || !watch->root_is_object) return true;
    const auto& key = parsed.get_ref<const std::string&>();
    if (depth == 1) {
      if (!watch->root_keys.insert(key).second) add_once(watch->out->in_root, key);
      watch->member = key;
      watch->member_keys.clear();
      watch->out->in_member.erase(key);  // a later value replaces the earlier one
    } else if (depth == 2) {
      if (!watch->member_keys.insert(key).second) add_once(watch->out->in_member[watch->member], key);
    }
    return true;
  };
}
