#pragma once
// nlohmann::json keeps only the last value of a key that an object holds twice. Parsing through
// this callback notes such keys, so that a reader whose record takes each field once can refuse
// them.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Repeated keys, each listed once, in the order of their second occurrence, by member key.
using RepeatedKeysByMember = std::map<std::string, std::vector<std::string>, std::less<>>;

struct RepeatedJsonKeys {
  std::vector<std::string> in_root;  // of the root object
  // Of each object that is the value of a member of the root object; for a member that the
  // root holds twice, of the value that was kept.
  RepeatedKeysByMember in_member;
};

// A callback for nlohmann::json::parse that fills `out` (which must outlive the parse) and keeps
// every value.
nlohmann::json::parser_callback_t note_repeated_keys(RepeatedJsonKeys& out);
