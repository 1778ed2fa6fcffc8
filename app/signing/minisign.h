// The minisign file formats (public key, secret key, signature) over libsodium's Ed25519 and
// BLAKE2b: reading and writing the files is ours, every signature operation is libsodium's.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

using MinisignKeyId = std::array<unsigned char, 8>;

struct MinisignPublicKey {
  MinisignKeyId keyId{};
  std::array<unsigned char, 32> key{};
};

struct MinisignSecretKey {
  MinisignKeyId keyId{};
  std::array<unsigned char, 64> key{};  // libsodium's form: seed followed by the public key
  MinisignPublicKey publicKey() const;
};

// A key ID as minisign prints it: 16 upper-case hex digits.
std::string KeyIdText(const MinisignKeyId& id);

// One public key from its base64 text (the second line of a .pub file); nullopt with a reason.
std::optional<MinisignPublicKey> ParsePublicKey(std::string_view base64, std::string& problem);
// The public keys of a text: a .pub file (comment lines are skipped) or keys separated by spaces,
// commas or line ends. No key, or any key that does not read, is a problem.
std::optional<std::vector<MinisignPublicKey>> ParsePublicKeys(std::string_view text,
                                                              std::string& problem);

// A minisign secret key file. An encrypted key asks password() for its password; a key written
// without one (minisign -W) needs none.
std::optional<MinisignSecretKey> ParseSecretKey(std::string_view fileText,
                                                const std::function<std::string()>& password,
                                                std::string& problem);

struct MinisignVerdict {
  bool valid = false;
  std::string problem;         // why not, when not valid
  std::string trustedComment;  // the signed comment, when valid
};

// Checks content against the text of a .minisig file with any of keys: the signature (legacy or
// prehashed) and the global signature over the trusted comment.
MinisignVerdict VerifyMinisign(std::string_view content, std::string_view signatureFile,
                               const std::vector<MinisignPublicKey>& keys);

// The text of a prehashed .minisig file for content.
std::string SignMinisign(std::string_view content, const MinisignSecretKey& key,
                         const std::string& trustedComment);

}  // namespace qv
