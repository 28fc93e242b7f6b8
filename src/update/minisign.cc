#include "update/minisign.h"

#include <fmt/format.h>
#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::string key_id_text(const std::uint8_t id[8]) {
  // Minisign prints the id as a little-endian number.
  std::string out;
  for (int i = 7; i >= 0; --i) out += fmt::format("{:02X}", id[i]);
  return out;
}

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::unexpected<std::string> fail(std::string_view why) {
  return std::unexpected(fmt::format("update signature rejected: {}", why));
}

}  // namespace

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view file_base64) {
  auto file = from_base64(file_base64);
  if (!file) return fail("the public key is not Base64");
  const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  for (std::string_view line : lines_of(text)) {
    if (line.empty() || line.starts_with(kUntrusted)) continue;
    auto raw = from_base64(line);
    if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return fail("the public key is malformed");
    MinisignPublicKey key;
    std::memcpy(key.key_id, raw->data() + 2, 8);
    std::memcpy(key.key, raw->data() + 10, 32);
    return key;
  }
  return fail("the public key file holds no key");
}

std::expected<void, std::string> verify_minisign(std::span<const std::uint8_t> data, std::string_view signature_base64,
                                                 const MinisignPublicKey& key) {
  if (!sodium_ready()) return fail("libsodium could not be initialised");
  auto file = from_base64(signature_base64);
  if (!file) return fail("the signature is not Base64");
  const auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return fail("the signature file is malformed");

  auto sig = from_base64(lines[1]);
  if (!sig || sig->size() != 74) return fail("the signature line is malformed");
  const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  if (!prehashed && !((*sig)[0] == 'E' && (*sig)[1] == 'd')) return fail("unsupported signature algorithm");
  if (std::memcmp(sig->data() + 2, key.key_id, 8) != 0)
    return fail(fmt::format("the signature was made with key {}, expected key {}", key_id_text(sig->data() + 2),
                            key_id_text(key.key_id)));
  const std::uint8_t* file_sig = sig->data() + 10;

  int verified;
  if (prehashed) {
    std::uint8_t hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, data.data(), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(file_sig, hash, sizeof hash, key.key);
  } else {
    verified = crypto_sign_verify_detached(file_sig, data.data(), data.size(), key.key);
  }
  if (verified != 0) return fail("the signature does not match the file");

  auto global = from_base64(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return fail("the global signature is malformed");
  const std::string_view comment = lines[2].substr(kTrusted.size());
  std::vector<std::uint8_t> signed_part(file_sig, file_sig + crypto_sign_BYTES);
  signed_part.insert(signed_part.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_part.data(), signed_part.size(), key.key) != 0)
    return fail("the global signature over the trusted comment does not match");
  return {};
}
