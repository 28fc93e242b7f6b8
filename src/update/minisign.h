#pragma once
// Minisign signatures checked with libsodium. The public key is given as the Base64 of a
// minisign public-key file, the signature as the Base64 of a minisign signature file, as the
// update manifest and the program's configuration carry them.
//
// A file passes when the key ids of key and signature agree, the Ed25519 signature is valid
// over the file ("Ed") or over its BLAKE2b-512 hash ("ED"), and the global signature is valid
// over the signature and the trusted comment. Every error text contains "signature".
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/app_error.h"

struct MinisignPublicKey {
  std::uint8_t key_id[8];
  std::uint8_t key[32];
};

// The key of a public-key file given as Base64 of its text.
AppResult<MinisignPublicKey> parse_minisign_public_key(std::string_view file_base64);

AppResult<void> verify_minisign(std::span<const std::uint8_t> data, std::string_view signature_base64,
                                const MinisignPublicKey& key);

// The same check of a file's content. A prehashed signature reads the file piece by piece; a
// legacy one needs the whole content at once and maps the file rather than copying it.
AppResult<void> verify_minisign_file(const std::filesystem::path& file, std::string_view signature_base64,
                                     const MinisignPublicKey& key);
