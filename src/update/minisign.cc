/*
 * Decodes minisign public keys and signature files from Base64 and checks data or a file against
 * them with libsodium. Both verify functions first run parse_signature, which splits the signature
 * file into its lines and rejects a key-id mismatch before any hashing. They then hand
 * check_signature either the content itself or, for a prehashed signature, its BLAKE2b-512 hash.
 * check_signature verifies the file signature and then the global signature over that signature
 * plus the trusted comment.
 */
#include "update/minisign.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  // Capacity is three bytes per four characters plus slack, so 8 characters give 9 bytes. Listed
  // whitespace is skipped, and the decoder must consume the whole text, so trailing junk fails.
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
  // Splits on LF and drops one trailing CR per line. A final newline adds no empty line, so
  // "a\nb\n" yields two lines, while a blank line in the middle stays as an empty entry.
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
  // Writes bytes 7 down to 0, each as two upper-case hex digits, giving 16 characters.
  for (int i = 7; i >= 0; --i) out += fmt::format("{:02X}", id[i]);
  return out;
}

bool sodium_ready() {
  // The function-local static runs sodium_init once and keeps its result, so a failed
  // initialisation is reported on every later call too.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::unexpected<AppError> fail(std::string_view why) {
  return corrupt_error(fmt::format("update signature rejected: {}", why));
}

}  // namespace

AppResult<MinisignPublicKey> parse_minisign_public_key(std::string_view file_base64) {
  auto file = from_base64(file_base64);
  if (!file) return fail("the public key is not Base64");
  const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  for (std::string_view line : lines_of(text)) {
    // Blank lines and the untrusted comment are skipped. The first other line must be the key, and
    // no later line is looked at.
    if (line.empty() || line.starts_with(kUntrusted)) continue;
    auto raw = from_base64(line);
    // The key takes 42 bytes: the two-byte tag "Ed", an 8-byte key id at offset 2 and the 32-byte
    // key at offset 10.
    if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return fail("the public key is malformed");
    MinisignPublicKey key;
    std::memcpy(key.key_id, raw->data() + 2, 8);
    std::memcpy(key.key, raw->data() + 10, 32);
    return key;
  }
  return fail("the public key file holds no key");
}

namespace {

// A signature file's parts.
struct Signature {
  bool prehashed = false;  // "ED": the signature is over the BLAKE2b-512 hash of the file
  std::uint8_t file_sig[crypto_sign_BYTES];
  std::string trusted_comment;
  std::vector<std::uint8_t> global_sig;
};

AppResult<Signature> parse_signature(std::string_view signature_base64, const MinisignPublicKey& key) {
  if (!sodium_ready()) return fail("libsodium could not be initialised");
  auto file = from_base64(signature_base64);
  if (!file) return fail("the signature is not Base64");
  const auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  // lines[0] is the untrusted comment, lines[1] the signature, lines[2] the trusted comment and
  // lines[3] the global signature. Any further lines are ignored.
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return fail("the signature file is malformed");

  auto sig = from_base64(lines[1]);
  // The signature takes 74 bytes: a two-byte algorithm tag, the 8-byte key id and the 64-byte
  // signature (2 + 8 + 64).
  if (!sig || sig->size() != 74) return fail("the signature line is malformed");
  Signature out;
  out.prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  if (!out.prehashed && !((*sig)[0] == 'E' && (*sig)[1] == 'd')) return fail("unsupported signature algorithm");
  // The key id is compared before any signature check, so a wrong key gets its own message naming
  // both ids.
  if (std::memcmp(sig->data() + 2, key.key_id, 8) != 0)
    return fail(fmt::format("the signature was made with key {}, expected key {}", key_id_text(sig->data() + 2),
                            key_id_text(key.key_id)));
  std::memcpy(out.file_sig, sig->data() + 10, crypto_sign_BYTES);

  auto global = from_base64(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return fail("the global signature is malformed");
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  out.global_sig = std::move(*global);
  return out;
}

// `message` is the file's content, or its hash for a prehashed signature.
AppResult<void> check_signature(const Signature& sig, std::span<const std::uint8_t> message,
                                const MinisignPublicKey& key) {
  if (crypto_sign_verify_detached(sig.file_sig, message.data(), message.size(), key.key) != 0)
    return fail("the signature does not match the file");
  // The global signature covers the 64 file-signature bytes followed by the trusted comment text,
  // so changing either breaks it.
  std::vector<std::uint8_t> signed_part(sig.file_sig, sig.file_sig + crypto_sign_BYTES);
  signed_part.insert(signed_part.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_sig.data(), signed_part.data(), signed_part.size(), key.key) != 0)
    return fail("the global signature over the trusted comment does not match");
  return {};
}

std::unexpected<AppError> read_error(const std::filesystem::path& file, int err) {
  return io_error(fmt::format("could not read {}: {}", file.string(), std::strerror(err)));
}

}  // namespace

AppResult<void> verify_minisign(std::span<const std::uint8_t> data, std::string_view signature_base64,
                                const MinisignPublicKey& key) {
  auto sig = parse_signature(signature_base64, key);
  if (!sig) return std::unexpected(sig.error());
  if (!sig->prehashed) return check_signature(*sig, data, key);
  // The hash is the full 64-byte unkeyed BLAKE2b output, matching what verify_minisign_file
  // computes piece by piece.
  std::uint8_t hash[crypto_generichash_BYTES_MAX];
  crypto_generichash(hash, sizeof hash, data.data(), data.size(), nullptr, 0);
  return check_signature(*sig, hash, key);
}

AppResult<void> verify_minisign_file(const std::filesystem::path& file, std::string_view signature_base64,
                                     const MinisignPublicKey& key) {
  auto sig = parse_signature(signature_base64, key);
  if (!sig) return std::unexpected(sig.error());
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return read_error(file, errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  if (sig->prehashed) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    // Reads in 256 KiB pieces, so memory stays bounded however large the file is. A read
    // interrupted by a signal (EINTR) is retried.
    std::vector<std::uint8_t> buffer(256 << 10);
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return read_error(file, errno);
      if (n == 0) break;
      crypto_generichash_update(&state, buffer.data(), static_cast<size_t>(n));
    }
    std::uint8_t hash[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&state, hash, sizeof hash);
    return check_signature(*sig, hash, key);
  }

  struct stat st {};
  if (::fstat(fd, &st) != 0) return read_error(file, errno);
  const auto size = static_cast<size_t>(st.st_size);
  // A zero-length mmap fails, so an empty file is checked directly as an empty message.
  if (size == 0) return check_signature(*sig, {}, key);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) return read_error(file, errno);
  // The mapping is released after the check whatever its outcome, and the descriptor closes
  // through `closer`.
  auto checked = check_signature(*sig, {static_cast<const std::uint8_t*>(mapped), size}, key);
  ::munmap(mapped, size);
  return checked;
}
