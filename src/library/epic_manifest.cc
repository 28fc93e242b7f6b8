/*
 * Turns the launcher's and Legendary's JSON records into EpicManifestGame values and image URLs.
 * parse_epic_manifest and parse_legendary_installed both run accept_fields with their own key
 * names, then apply their own skip rules. trimmed_text and non_negative_integer read fields
 * leniently, so a wrong type counts as missing. The catalogue cache and the metadata files only
 * add catalogue ids and image URLs, chosen by images_of. Malformed JSON yields a reason, an error
 * text or an empty result rather than an exception.
 */
#include "library/epic_manifest.h"

#include <sodium.h>

#include <nlohmann/json.hpp>

#include "base/text_util.h"

// ordered_json keeps file order, which decides which duplicate wins.
using json = nlohmann::ordered_json;

// The hash runs over "epic:" and then the trimmed name, so " Foo " and "Foo" get the same id.
// Clearing the top bit keeps the id within 31 bits, and a result of 0 becomes 1, so the id is
// never 0.
uint32_t epic_app_id(std::string_view app_name) {
  uint32_t h = 2166136261u;
  auto mix = [&h](std::string_view s) {
    for (unsigned char c : s) {
      h ^= c;
      h *= 16777619u;
    }
  };
  mix("epic:");
  mix(trim_unicode_space(app_name));
  h &= 0x7FFFFFFFu;
  return h == 0 ? 1 : h;
}

namespace {

// Gives nothing when the key is absent, is not a string, or holds only whitespace.
std::optional<std::string> trimmed_text(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  std::string_view t = trim_unicode_space(it->get_ref<const std::string&>());
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// Negative integers, floats, strings and absent keys all give 0, so a size of -5 or "123" is
// recorded as 0.
uint64_t non_negative_integer(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return 0;
  if (it->is_number_unsigned()) return it->get<uint64_t>();
  if (it->is_number_integer()) {
    int64_t v = it->get<int64_t>();
    return v < 0 ? 0 : static_cast<uint64_t>(v);
  }
  return 0;
}

std::optional<std::string> pick_image(const json& key_images, std::initializer_list<const char*> types) {
  for (const char* type : types) {
    for (const json& img : key_images) {
      if (!img.is_object()) continue;
      auto t = img.find("type");
      auto u = img.find("url");
      if (t == img.end() || u == img.end() || !t->is_string() || !u->is_string()) continue;
      if (t->get_ref<const std::string&>() != type) continue;
      const std::string& url = u->get_ref<const std::string&>();
      if (url.size() >= 8 && url.starts_with("https://")) return url;
    }
  }
  return std::nullopt;
}

EpicImages images_of(const json& key_images) {
  EpicImages im;
  im.tall = pick_image(key_images, {"DieselGameBoxTall", "OfferImageTall", "Thumbnail"});
  im.wide = pick_image(key_images, {"DieselGameBox", "OfferImageWide", "Featured"});
  return im;
}

// The shared acceptance rules of a manifest-like object.
EpicManifestParse accept_fields(const json& v, const char* app_key, const char* display_key, const char* location_key,
                                const char* size_key) {
  // The app name is checked before the install location, so an object lacking both reports
  // "AppName fehlt", as does a non-object.
  EpicManifestParse r;
  if (!v.is_object()) {
    r.reason = "AppName fehlt";
    return r;
  }
  auto app = trimmed_text(v, app_key);
  if (!app) {
    r.reason = "AppName fehlt";
    return r;
  }
  auto location = trimmed_text(v, location_key);
  if (!location) {
    r.reason = "InstallLocation fehlt";
    return r;
  }
  r.outcome = EpicManifestParse::Outcome::Accepted;
  r.game.app_name = *app;
  // A missing or blank display name falls back to the app name.
  r.game.name = trimmed_text(v, display_key).value_or(*app);
  r.game.install_location = *location;
  r.game.install_size = non_negative_integer(v, size_key);
  r.game.app_id = epic_app_id(*app);
  return r;
}

}  // namespace

EpicManifestParse parse_epic_manifest(std::string_view text) {
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  EpicManifestParse r;
  json v;
  try {
    v = json::parse(text);
  } catch (const json::exception& e) {
    r.reason = std::string("kein gültiges JSON (") + e.what() + ")";
    return r;
  }
  r = accept_fields(v, "AppName", "DisplayName", "InstallLocation", "InstallSize");
  if (r.outcome != EpicManifestParse::Outcome::Accepted) return r;

  // Only the outcome changes: the fields stay filled, but callers drop a skipped result.
  auto skip = [&r] {
    r.outcome = EpicManifestParse::Outcome::Skipped;
    return r;
  };
  // A record that names a different MainGameAppName is skipped; one that names itself, or names
  // none, passes.
  if (auto main = trimmed_text(v, "MainGameAppName"); main && *main != r.game.app_name) return skip();
  // Categories count only if at least one entry is a string. A list of strings without "games" (in
  // any case) skips the record, while an empty list or one with no strings leaves it accepted.
  if (auto cats = v.find("AppCategories"); cats != v.end() && cats->is_array()) {
    bool any_text = false, games = false;
    for (const json& c : *cats) {
      if (!c.is_string()) continue;
      any_text = true;
      games = games || ascii_iequals(c.get_ref<const std::string&>(), "games");
    }
    if (any_text && !games) return skip();
  }
  // Only an explicit false skips; a missing or non-boolean bIsExecutable does not.
  if (auto exe = v.find("bIsExecutable"); exe != v.end() && exe->is_boolean() && !exe->get<bool>()) return skip();

  // When bIsIncompleteInstall is not a boolean, installed keeps the default from EpicManifestGame.
  if (auto inc = v.find("bIsIncompleteInstall"); inc != v.end() && inc->is_boolean())
    r.game.installed = !inc->get<bool>();
  r.game.catalog_item_id = trimmed_text(v, "CatalogItemId");
  return r;
}

std::unordered_map<std::string, EpicImages> parse_catalog_cache(std::string_view bytes) {
  std::unordered_map<std::string, EpicImages> out;
  std::string_view trimmed = trim_unicode_space(bytes);
  // Every 4 base64 characters decode to at most 3 bytes, and the extra 3 covers a partial last
  // group: 10 characters give 10/4*3+3 = 9 bytes.
  std::string decoded(trimmed.size() / 4 * 3 + 3, '\0');
  size_t decoded_len = 0;
  const char* end = nullptr;
  // The text counts as base64 only when libsodium decodes all of the trimmed text, that is, when
  // end reaches its last character. Otherwise the untrimmed bytes are parsed as plain JSON.
  bool base64 = !trimmed.empty() &&
                sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), trimmed.data(),
                                  trimmed.size(), nullptr, &decoded_len, &end, sodium_base64_VARIANT_ORIGINAL) == 0 &&
                end == trimmed.data() + trimmed.size();
  std::string_view source = base64 ? std::string_view(decoded.data(), decoded_len) : bytes;

  // A parse failure gives a discarded value, which is not an array, so the result is an empty map.
  json v = json::parse(source, nullptr, /*allow_exceptions=*/false);
  if (!v.is_array()) return out;
  for (const json& item : v) {
    if (!item.is_object()) continue;
    auto id = item.find("id");
    auto key_images = item.find("keyImages");
    if (id == item.end() || !id->is_string() || key_images == item.end() || !key_images->is_array()) continue;
    EpicImages im = images_of(*key_images);
    // An item with neither image is not added, and a later item with the same id replaces an
    // earlier one.
    if (im.tall || im.wide) out[id->get<std::string>()] = std::move(im);
  }
  return out;
}

LegendaryParse parse_legendary_installed(std::string_view text) {
  LegendaryParse r;
  json v;
  try {
    v = json::parse(text);
  } catch (const json::exception& e) {
    r.error = e.what();
    return r;
  }
  r.valid_json = true;
  if (!v.is_object()) return r;
  for (auto it = v.begin(); it != v.end(); ++it) {
    // The entry is copied so that a missing app_name can be filled from its key without changing
    // v.
    json entry = it.value();
    // Only a missing app_name is filled; one that is present but empty or not a string still
    // rejects the entry.
    if (entry.is_object() && !entry.contains("app_name")) entry["app_name"] = it.key();
    EpicManifestParse p = accept_fields(entry, "app_name", "title", "install_path", "install_size");
    if (p.outcome == EpicManifestParse::Outcome::Accepted) {
      auto dlc = entry.find("is_dlc");
      // Only an accepted entry can be skipped as DLC; a rejected entry keeps its reason.
      if (dlc != entry.end() && dlc->is_boolean() && dlc->get<bool>()) p.outcome = EpicManifestParse::Outcome::Skipped;
    }
    // Every top-level entry is returned, rejected and skipped ones included, keyed for the
    // caller's warnings.
    r.entries.emplace_back(it.key(), std::move(p));
  }
  return r;
}

LegendaryMetadata parse_legendary_metadata(std::string_view text) {
  LegendaryMetadata r;
  // Invalid JSON, a non-object, or a missing metadata object gives an empty result.
  json v = json::parse(text, nullptr, false);
  if (!v.is_object()) return r;
  auto meta = v.find("metadata");
  if (meta == v.end() || !meta->is_object()) return r;
  r.catalog_item_id = trimmed_text(*meta, "id");
  if (auto ki = meta->find("keyImages"); ki != meta->end() && ki->is_array()) r.images = images_of(*ki);
  return r;
}
