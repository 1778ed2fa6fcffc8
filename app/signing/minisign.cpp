/*
 * Reads minisign keys and makes and checks signatures over content held in memory, with libsodium
 * doing the cryptography. The parsers decode base64 into fixed byte layouts and fill the key
 * structs that SignMinisign and VerifyMinisign take. A signature file carries two signatures: the
 * first over the content or its hash, the second over the first signature and the trusted comment,
 * so a file is valid only when both match. Bad input comes back as nullopt or an invalid verdict,
 * with the reason in a problem text.
 */
#include "minisign.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>

#include "text.h"

namespace qv {

namespace {

constexpr size_t kAlgBytes = 2;
constexpr size_t kIdBytes = 8;
constexpr size_t kPublicKeyBytes = kAlgBytes + kIdBytes + crypto_sign_PUBLICKEYBYTES;  // 42
constexpr size_t kSignatureBytes = kAlgBytes + kIdBytes + crypto_sign_BYTES;           // 74
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
// "Ed" marks a signature over the content itself and "ED" one over its BLAKE2b hash. Both key
// formats carry "Ed" whichever way they later sign.
constexpr std::string_view kLegacyAlg = "Ed";
constexpr std::string_view kHashedAlg = "ED";
// Beyond this the key file asks for more memory than a key derivation should take.
constexpr unsigned long long kMaxScryptMemory = 4ull << 30;

void InitSodium() {
  // sodium_init is safe to call more than once; below 0 the library cannot work at all.
  static const bool ready = sodium_init() >= 0;
  if (!ready) std::abort();
}

using Bytes = std::vector<unsigned char>;

// The bytes of a base64 text (standard alphabet, padded); nullopt when it does not read whole.
std::optional<Bytes> FromBase64(std::string_view text, size_t maxBytes) {
  // The spare byte lets a text that is one byte too long decode, so that the caller's size check
  // rejects it; a longer one does not fit and fails here.
  Bytes bin(maxBytes + 1);
  size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder succeeds even when it stops at a foreign character, so end
  // must be compared with the end of the text.
  if (sodium_base642bin(bin.data(), bin.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bin.resize(length);
  return bin;
}

std::string ToBase64(const unsigned char* data, size_t size) {
  // The length includes a terminating zero, which the resize below cuts off: 42 bytes need 57
  // characters here and leave 56.
  std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::strlen(text.c_str()));
  return text;
}

// The lines of a file, without "\r" before the "\n".
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // "a\r\nb\n" gives "a" and "b", with no empty line after the last "\n". The views point into
  // text, which must outlive them.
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

bool HasAlg(const Bytes& bytes, std::string_view alg) {
  // Reads two bytes unconditionally, so callers check the size first.
  return std::memcmp(bytes.data(), alg.data(), kAlgBytes) == 0;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

MinisignPublicKey MinisignSecretKey::publicKey() const {
  MinisignPublicKey pk;
  pk.keyId = keyId;
  // libsodium's 64-byte secret key is the 32-byte seed followed by the 32-byte public key.
  std::memcpy(pk.key.data(), key.data() + crypto_sign_SEEDBYTES, pk.key.size());
  return pk;
}

std::string KeyIdText(const MinisignKeyId& id) {
  // minisign shows the ID as a little-endian 64-bit number.
  std::string text;
  char digits[3];
  // From the last byte to the first: the bytes 01 02 03 04 05 06 07 08 give "0807060504030201".
  for (size_t i = id.size(); i-- > 0;) {
    std::snprintf(digits, sizeof digits, "%02X", id[i]);
    text += digits;
  }
  return text;
}

std::optional<MinisignPublicKey> ParsePublicKey(std::string_view base64, std::string& problem) {
  const auto bytes = FromBase64(Trimmed(base64), kPublicKeyBytes);
  if (!bytes || bytes->size() != kPublicKeyBytes) {
    problem = "'" + std::string(base64) +
              "' is not a minisign public key (56 base64 characters, the second line of a "
              ".pub file)";
    return std::nullopt;
  }
  if (!HasAlg(*bytes, kLegacyAlg)) {
    problem = "'" + std::string(base64) + "' is not an Ed25519 minisign public key";
    return std::nullopt;
  }
  MinisignPublicKey key;
  std::memcpy(key.keyId.data(), bytes->data() + kAlgBytes, kIdBytes);
  std::memcpy(key.key.data(), bytes->data() + kAlgBytes + kIdBytes, key.key.size());
  return key;
}

std::optional<std::vector<MinisignPublicKey>> ParsePublicKeys(std::string_view text,
                                                              std::string& problem) {
  std::vector<MinisignPublicKey> keys;
  for (std::string_view line : Lines(text)) {
    // Skipping this line lets the text of a whole .pub file be passed as it is.
    if (line.starts_with(kUntrusted)) continue;
    for (const std::string& word : Split(line, " ")) {
      for (const std::string& piece : Split(word, ",")) {
        const std::string_view token = Trimmed(piece);
        if (token.empty()) continue;
        auto key = ParsePublicKey(token, problem);
        // One unreadable key rejects the whole text, so a mistyped key is reported instead of
        // quietly missing from the list.
        if (!key) return std::nullopt;
        keys.push_back(*key);
      }
    }
  }
  if (keys.empty()) {
    problem = "No minisign public key found";
    return std::nullopt;
  }
  return keys;
}

std::optional<MinisignSecretKey> ParseSecretKey(std::string_view fileText,
                                                const std::function<std::string()>& password,
                                                std::string& problem) {
  InitSodium();
  // sig_alg, kdf_alg, chk_alg, salt, opslimit, memlimit, then key ID, secret key and checksum.
  constexpr size_t kSaltAt = 3 * kAlgBytes;
  // The offsets come to 6, 38, 46 and 54. The secret part is 8 + 64 + 32 = 104 bytes, so a key
  // file decodes to 158 bytes.
  constexpr size_t kOpsAt = kSaltAt + crypto_pwhash_scryptsalsa208sha256_SALTBYTES;
  constexpr size_t kMemAt = kOpsAt + 8;
  constexpr size_t kSecretAt = kMemAt + 8;
  constexpr size_t kSecretBytes = kIdBytes + crypto_sign_SECRETKEYBYTES + crypto_generichash_BYTES;
  constexpr size_t kFileBytes = kSecretAt + kSecretBytes;
  const auto lines = Lines(fileText);
  std::optional<Bytes> bytes;
  if (lines.size() >= 2 && lines[0].starts_with(kUntrusted)) {
    bytes = FromBase64(Trimmed(lines[1]), kFileBytes);
  }
  // The size is tested before the tags are read, and every offset used below relies on it.
  if (!bytes || bytes->size() != kFileBytes || !HasAlg(*bytes, kLegacyAlg) ||
      std::memcmp(bytes->data() + 2 * kAlgBytes, "B2", kAlgBytes) != 0) {
    problem = "Not a minisign secret key file";
    return std::nullopt;
  }
  unsigned char* secret = bytes->data() + kSecretAt;
  const bool encrypted = std::memcmp(bytes->data() + kAlgBytes, "Sc", kAlgBytes) == 0;
  if (encrypted) {
    auto little = [&](size_t at) {
      unsigned long long v = 0;
      // Little-endian: the last byte is taken first and shifted up. The bytes 00 00 00 40 00 00 00
      // 00 give 0x40000000, which is 1 GiB.
      for (size_t i = 8; i-- > 0;) v = (v << 8) | (*bytes)[at + i];
      return v;
    };
    const unsigned long long ops = little(kOpsAt), mem = little(kMemAt);
    // Checked before the password is asked for, so nobody types one for a key that will be
    // refused.
    if (mem > kMaxScryptMemory) {
      problem = "The secret key asks for more memory than allowed to decrypt it";
      return std::nullopt;
    }
    const std::string pw = password ? password() : std::string();
    Bytes stream(kSecretBytes);
    if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), pw.data(), pw.size(),
                                           bytes->data() + kSaltAt, ops,
                                           static_cast<size_t>(mem)) != 0) {
      problem = "Cannot derive the key from the password (out of memory?)";
      return std::nullopt;
    }
    // The key ID, secret key and checksum are encrypted by XOR with the derived stream. A wrong
    // password still yields bytes here, and the checksum below is what exposes it.
    for (size_t i = 0; i < kSecretBytes; ++i) secret[i] ^= stream[i];
    sodium_memzero(stream.data(), stream.size());
  } else if (std::memcmp(bytes->data() + kAlgBytes, "\0\0", kAlgBytes) != 0) {
    problem = "The secret key uses an unknown key derivation";
    return std::nullopt;
  }
  unsigned char check[crypto_generichash_BYTES];
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, sizeof check);
  // The checksum covers the signature algorithm, then the decrypted key ID and secret key, so it
  // can be computed only after decryption.
  crypto_generichash_update(&state, bytes->data(), kAlgBytes);
  crypto_generichash_update(&state, secret, kIdBytes + crypto_sign_SECRETKEYBYTES);
  crypto_generichash_final(&state, check, sizeof check);
  const unsigned char* stored = secret + kIdBytes + crypto_sign_SECRETKEYBYTES;
  // minisign leaves the checksum of a key without password empty.
  bool intact = sodium_memcmp(check, stored, sizeof check) == 0 ||
                (!encrypted && sodium_is_zero(stored, sizeof check));
  MinisignSecretKey key;
  std::memcpy(key.keyId.data(), secret, kIdBytes);
  std::memcpy(key.key.data(), secret + kIdBytes, key.key.size());
  // The key's second half is its public key: it must be the one its seed gives.
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(pk, sk, key.key.data());
  // For a key whose checksum was left empty, this comparison is what reveals a damaged secret key.
  intact = intact && sodium_memcmp(sk, key.key.data(), sizeof sk) == 0;
  sodium_memzero(sk, sizeof sk);
  sodium_memzero(bytes->data(), bytes->size());
  if (!intact) {
    problem = encrypted ? "Wrong password for the secret key" : "The secret key file is damaged";
    return std::nullopt;
  }
  return key;
}

MinisignVerdict VerifyMinisign(std::string_view content, std::string_view signatureFile,
                               const std::vector<MinisignPublicKey>& keys) {
  InitSodium();
  MinisignVerdict verdict;
  const auto lines = Lines(signatureFile);
  std::optional<Bytes> signature, global;
  // The four lines are the untrusted comment, the signature, the trusted comment and the second
  // signature; further lines are ignored. With any other shape both values stay empty and the test
  // below rejects the file.
  if (lines.size() >= 4 && lines[0].starts_with(kUntrusted) && lines[2].starts_with(kTrusted)) {
    signature = FromBase64(Trimmed(lines[1]), kSignatureBytes);
    global = FromBase64(Trimmed(lines[3]), crypto_sign_BYTES);
  }
  if (!signature || signature->size() != kSignatureBytes || !global ||
      global->size() != crypto_sign_BYTES) {
    verdict.problem = "not a minisign signature";
    return verdict;
  }
  const bool hashed = HasAlg(*signature, kHashedAlg);
  if (!hashed && !HasAlg(*signature, kLegacyAlg)) {
    verdict.problem = "unknown signature algorithm";
    return verdict;
  }
  MinisignKeyId id;
  std::memcpy(id.data(), signature->data() + kAlgBytes, kIdBytes);
  const MinisignPublicKey* key = nullptr;
  for (const auto& k : keys) {
    // The ID only selects the key, and the last match wins if two share it. Whether the signature
    // holds is decided by the checks below.
    if (k.keyId == id) key = &k;
  }
  if (!key) {
    verdict.problem = "signed with key " + KeyIdText(id) + ", which is not a trusted key";
    return verdict;
  }
  const unsigned char* sig = signature->data() + kAlgBytes + kIdBytes;
  bool good = false;
  if (hashed) {
    // The 64-byte digest length must be the one SignMinisign uses, since another length gives a
    // different hash.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest,
                       reinterpret_cast<const unsigned char*>(content.data()), content.size(),
                       nullptr, 0);
    good = crypto_sign_verify_detached(sig, digest, sizeof digest, key->key.data()) == 0;
  } else {
    good = crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(content.data()),
                                       content.size(), key->key.data()) == 0;
  }
  if (!good) {
    verdict.problem = "the signature does not match the content";
    return verdict;
  }
  // Used without trimming, because spaces at its end are signed too. Lines has already removed a
  // "\r", so a signature file saved with CR LF still verifies.
  const std::string_view comment = lines[2].substr(kTrusted.size());
  // The second signature covers the 64 bytes of the first followed by the comment, which ties the
  // comment to this content: it cannot be moved to another signature.
  Bytes signedComment(sig, sig + crypto_sign_BYTES);
  signedComment.insert(signedComment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signedComment.data(), signedComment.size(),
                                  key->key.data()) != 0) {
    verdict.problem = "the trusted comment does not match its signature";
    return verdict;
  }
  // Set only after both signatures match, so the trusted comment is handed out only once it has
  // been verified.
  verdict.valid = true;
  verdict.trustedComment = std::string(comment);
  return verdict;
}

std::string SignMinisign(std::string_view content, const MinisignSecretKey& key,
                         const std::string& trustedComment) {
  InitSodium();
  unsigned char digest[crypto_generichash_BYTES_MAX];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(content.data()),
                     content.size(), nullptr, 0);
  Bytes signature(kSignatureBytes);
  // New signatures use the hashed form, so what is signed below is the digest and not the content.
  std::memcpy(signature.data(), kHashedAlg.data(), kAlgBytes);
  std::memcpy(signature.data() + kAlgBytes, key.keyId.data(), kIdBytes);
  unsigned char* sig = signature.data() + kAlgBytes + kIdBytes;
  // Ed25519 signing uses no random numbers: the same content, key and trusted comment give the
  // same file each time.
  crypto_sign_detached(sig, nullptr, digest, sizeof digest, key.key.data());
  Bytes signedComment(sig, sig + crypto_sign_BYTES);
  // The trusted comment must be a single line: a "\n" in it would push the second signature off
  // the fourth line, where VerifyMinisign looks for it.
  signedComment.insert(signedComment.end(), trustedComment.begin(), trustedComment.end());
  unsigned char global[crypto_sign_BYTES];
  crypto_sign_detached(global, nullptr, signedComment.data(), signedComment.size(), key.key.data());
  // The untrusted comment is covered by neither signature; VerifyMinisign checks only how its line
  // begins.
  return "untrusted comment: signature from qvtool secret key\n" +
         ToBase64(signature.data(), signature.size()) + "\n" + std::string(kTrusted) +
         trustedComment + "\n" + ToBase64(global, sizeof global) + "\n";
}

}  // namespace qv
