/*
 * Turns single JSON values and entries from the game-list and trophy pages into typed records.
 * Small helpers read one member (text, id, image address, integer) and give none when it is absent
 * or out of shape; within then drops values outside inclusive bounds. Durations and timestamps are
 * parsed by hand into whole seconds, with timestamps counted since 1970 in UTC. The arithmetic
 * uses no locale or time-zone setting.
 */
#include "psn/psn_readers.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>

#include "psn/psn_error.h"

namespace {

std::optional<std::string> text_of(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object() || !obj.contains(key)) return std::nullopt;
  return json_value_to_string(obj[key]);
}

std::optional<std::string> id_of(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object() || !obj.contains(key)) return std::nullopt;
  return read_psn_id(obj[key]);
}

std::optional<std::string> image_of(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object() || !obj.contains(key)) return std::nullopt;
  return read_psn_image_url(obj[key]);
}

// Both bounds are inclusive: within(100, 0, 100) keeps 100, while within(101, 0, 100) gives none.
std::optional<int64_t> within(std::optional<int64_t> value, int64_t low, int64_t high) {
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

// C0 controls, DEL and the C1 controls U+0080 … U+009F (UTF-8 0xC2 0x80 … 0xC2 0x9F).
bool holds_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // A byte 0xC2 followed by 0x80 … 0x9F encodes U+0080 … U+009F. E.g. "A\x7F" and "\xC2\x85" are
    // refused, while "\xC2\xA0" is kept.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
  }
  return false;
}

// The sum of the grades present; none when none is, or when one lies outside 0 … kPsnMaxCount.
std::optional<int64_t> trophy_sum(const nlohmann::json& counts) {
  std::optional<int64_t> sum;
  for (const char* key : {"bronze", "silver", "gold", "platinum"})
    if (auto n = json_int_member(counts, key)) {
      if (*n < 0 || *n > kPsnMaxCount) return std::nullopt;
      sum = sum.value_or(0) + *n;
    }
  return sum;
}

// Adds the part's units to `total`; false when it does not parse.
bool add_duration_part(std::string_view part, bool time_part, double& total) {
  std::string number;
  // Digits and dots collect into a number until a unit letter closes it. The letters accepted
  // depend on the side of T, so M means minutes only after T.
  for (char c : part) {
    if ((c >= '0' && c <= '9') || c == '.') {
      number += c;
      continue;
    }
    double unit = 0;
    if (!time_part && c == 'D')
      unit = 86'400;
    else if (!time_part && c == 'W')
      unit = 604'800;
    else if (time_part && c == 'H')
      unit = 3'600;
    else if (time_part && c == 'M')
      unit = 60;
    else if (time_part && c == 'S')
      unit = 1;
    else
      return false;
    if (number.empty() || number == "." || std::count(number.begin(), number.end(), '.') > 1) return false;
    // from_chars: independent of the locale's decimal sign, and no exception for a number
    // beyond any double (it counts as infinite and is bounded by the caller).
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range)
      value = HUGE_VAL;
    else if (error != std::errc() || end != number.data() + number.size())
      return false;
    // E.g. "1D" adds 86400, and the time part "2H30M" adds 7200 and then 1800.
    total += value * unit;
    number.clear();
  }
  // A number with no unit after it, as in "PT5", fails. An empty part succeeds and adds nothing.
  return number.empty();
}

bool two_digits(std::string_view s, std::size_t at, int& out) {
  if (at + 2 > s.size() || !std::isdigit(static_cast<unsigned char>(s[at])) ||
      !std::isdigit(static_cast<unsigned char>(s[at + 1])))
    return false;
  out = (s[at] - '0') * 10 + (s[at + 1] - '0');
  return true;
}

int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Counts days since 1970-01-01 in the Gregorian calendar, with years starting in March so the
  // leap day falls at their end. For 1970-01-01: era 4, yoe 369, doy 306, doe 135080, and 4 ×
  // 146097 + 135080 − 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

std::optional<int64_t> json_int_member(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object() || !obj.contains(key)) return std::nullopt;
  const auto& v = obj[key];
  // Unsigned numbers above INT64_MAX give none. A float such as 3.0 also gives none, since only
  // integer JSON numbers count.
  if (v.is_number_unsigned()) {
    if (v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(v.get<uint64_t>());
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  return std::nullopt;
}

std::optional<std::string> read_psn_id(const nlohmann::json& value) {
  auto text = json_value_to_string(value);
  if (!text || holds_control_character(*text)) return std::nullopt;
  return text;
}

std::optional<std::string> read_psn_image_url(const nlohmann::json& value) {
  auto url = json_value_to_string(value);
  constexpr std::string_view kScheme = "https://";
  if (!url || url->size() <= kScheme.size() || !url->starts_with(kScheme) || holds_control_character(*url) ||
      url->find(' ') != std::string::npos)
    return std::nullopt;
  return url;
}

std::optional<int64_t> parse_iso_duration(std::string_view text) {
  if (!text.starts_with("P")) return std::nullopt;
  text.remove_prefix(1);
  // The text after P splits at the first T: "P1DT2H30M" gives 86400 + 7200 + 1800 = 95400. "P" or
  // "PT" alone parse as 0, which the game reader then drops as below 1.
  const auto t = text.find('T');
  double total = 0;
  if (!add_duration_part(text.substr(0, t), false, total)) return std::nullopt;
  if (t != std::string_view::npos && !add_duration_part(text.substr(t + 1), true, total)) return std::nullopt;
  if (std::isnan(total)) return 0;
  // Rounded to the nearest second, so "PT1.5S" gives 2. Totals too large for int64_t, including
  // infinity from an overflowing number, saturate to INT64_MAX.
  const double rounded = std::round(total);
  if (rounded >= 9.2233720368547758e18) return INT64_MAX;
  return static_cast<int64_t>(rounded);
}

std::optional<int64_t> parse_rfc3339_seconds(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& s = value.get_ref<const std::string&>();
  // 20 characters is the shortest accepted form, "YYYY-MM-DDTHH:MM:SSZ". Checking the first four
  // digits before stoi lets it read the year without throwing.
  if (s.size() < 20) return std::nullopt;
  for (std::size_t i : {0u, 1u, 2u, 3u})
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
  const int year = std::stoi(s.substr(0, 4));
  int month, day, hour, minute, second;
  if (s[4] != '-' || !two_digits(s, 5, month) || s[7] != '-' || !two_digits(s, 8, day)) return std::nullopt;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
  if (!two_digits(s, 11, hour) || s[13] != ':' || !two_digits(s, 14, minute) || s[16] != ':' ||
      !two_digits(s, 17, second))
    return std::nullopt;
  std::size_t i = 19;
  // Fractional seconds need at least one digit and are dropped, not rounded.
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t digits = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    if (i == digits) return std::nullopt;
  }
  int64_t offset = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int oh, om;
    if (!two_digits(s, i + 1, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !two_digits(s, i + 4, om) || oh > 23 ||
        om > 59)
      return std::nullopt;
    // Local time minus the offset is UTC: 12:00 with "+02:00" has an offset of 7200 and yields
    // 10:00 UTC.
    offset = (s[i] == '+' ? 1 : -1) * (oh * 3600 + om * 60);
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // February allows 29 here, and the leap test below refuses it in other years. A leap second of
  // 60 is read as 59.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || (month == 2 && day == 29 && !leap) || hour > 23 ||
      minute > 59 || second > 60)
    return std::nullopt;
  if (second == 60) second = 59;
  return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86'400 + hour * 3600 +
         minute * 60 + second - offset;
}

std::optional<PsnGameTitle> read_psn_game_title(const nlohmann::json& e, int64_t now) {
  // Entries without a usable titleId or name give none. Every other field is optional and stays
  // empty when it is unreadable or out of range.
  if (!e.is_object()) return std::nullopt;
  PsnGameTitle g;
  auto id = id_of(e, "titleId");
  auto name = text_of(e, "localizedName");
  if (!name) name = text_of(e, "name");
  if (!id || !name) return std::nullopt;
  g.np_title_id = std::move(*id);
  g.name = std::move(*name);
  // The concept is read only through its id member; a concept that is no object leaves concept_id
  // empty.
  if (e.contains("concept")) g.concept_id = json_int_member(e["concept"], "id");
  g.category = text_of(e, "category");
  g.image_url = image_of(e, "localizedImageUrl");
  if (!g.image_url) g.image_url = image_of(e, "imageUrl");
  g.play_count = within(json_int_member(e, "playCount"), 0, kPsnMaxCount);
  // A zero duration is dropped along with any other value below 1 second.
  if (auto d = text_of(e, "playDuration"))
    g.play_duration_seconds = within(parse_iso_duration(*d), 1, kPsnMaxPlaySeconds);
  // now plus the slack, saturated at INT64_MAX so that a huge clock value cannot overflow.
  const int64_t latest = now > INT64_MAX - kPsnDateSlackSeconds ? INT64_MAX : now + kPsnDateSlackSeconds;
  if (e.contains("firstPlayedDateTime"))
    g.first_played_at = within(parse_rfc3339_seconds(e["firstPlayedDateTime"]), kPsnEarliestDate, latest);
  if (e.contains("lastPlayedDateTime"))
    g.last_played_at = within(parse_rfc3339_seconds(e["lastPlayedDateTime"]), kPsnEarliestDate, latest);
  return g;
}

std::optional<PsnTrophyTitle> read_psn_trophy_title(const nlohmann::json& e) {
  if (!e.is_object()) return std::nullopt;
  auto id = id_of(e, "npCommunicationId");
  auto name = text_of(e, "trophyTitleName");
  if (!id || !name) return std::nullopt;
  // A missing platform becomes an empty text, which the trophy matching treats as not PS5.
  PsnTrophyTitle t{std::move(*id),
                   std::move(*name),
                   text_of(e, "trophyTitlePlatform").value_or(""),
                   within(json_int_member(e, "progress"), 0, kPsnMaxProgress),
                   std::nullopt,
                   std::nullopt};
  if (e.contains("earnedTrophies")) t.earned = trophy_sum(e["earnedTrophies"]);
  if (e.contains("definedTrophies")) t.defined = trophy_sum(e["definedTrophies"]);
  return t;
}
