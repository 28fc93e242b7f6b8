#pragma once
// Semantic versions (major.minor.patch[-pre][+build]) and their order: numbers numerically, then
// the pre-release part (a version without one ranks above one with it), and last the build
// metadata (none ranks below some). Identifiers of both parts compare as semantic versioning
// defines for pre-releases: numeric ones by value and below alphanumeric ones, which compare by
// ASCII; of two lists with an equal start the shorter ranks lower.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;
  std::vector<std::string> build;
};

// Strict: no leading "v", no blanks, no leading zeros in the numbers or in numeric pre-release
// identifiers, no empty identifier.
std::optional<SemVer> parse_semver(std::string_view text);

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

std::string format_semver(const SemVer& v);
