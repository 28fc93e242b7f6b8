/*
 * Builds a version 4 UUID from 16 random bytes supplied by libsodium.
 */
#include "base/random_uuid.h"

#include <sodium.h>

#include <array>
#include <cstdint>

std::string random_uuid_v4() {
  static const bool ready = sodium_init() >= 0;
  (void)ready;  // randombytes_buf works without it; sodium_init only picks the best source
  std::array<uint8_t, 16> b{};
  randombytes_buf(b.data(), b.size());
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 groups; each byte becomes two hex
  // digits, high half first.
  for (size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 0x0F];
  }
  return out;
}
