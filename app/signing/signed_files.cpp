/*
 * Decides whether a file may be used, given the keys of a setting. The setting's text becomes a
 * TrustedKeys, which every check looks at first: neither keys nor a problem passes everything, a
 * problem refuses everything, and otherwise VerifyMinisign decides. The checks build on each
 * other, from content in memory to a file on disk to a fetched file.
 */
#include "signed_files.h"

#include <cstdio>

#include "file_read.h"
#include "text.h"

namespace qv {

namespace {

// Archives are extracted up to this size; a signed file beyond it is not read whole.
constexpr uint64_t kMaxSignedFile = 256ull << 20;
constexpr uint64_t kMaxSignatureFile = 64 << 10;

}  // namespace

TrustedKeys ReadTrustedKeys(const std::string& setting) {
  TrustedKeys trusted;
  // A blank setting leaves keys and problem both empty, so required() is false and the checks
  // pass.
  if (TrimmedSpaces(setting).empty()) return trusted;
  std::string problem;
  if (auto keys = ParsePublicKeys(setting, problem)) {
    trusted.keys = std::move(*keys);
  } else {
    // A set problem makes required() true, so a mistyped key refuses files instead of turning the
    // check off.
    trusted.problem = "WebUpdatePublicKey: " + problem;
  }
  return trusted;
}

bool ReadPublicKeyFile(const std::string& path, std::string& setting, std::string& problem) {
  std::string text, description;
  if (ReadRegularFile(path, kMaxSignatureFile, text, description) != FileReadFault::None) {
    problem = "Cannot read the public key " + path + " - " + description;
    return false;
  }
  const auto keys = ParsePublicKeys(text, problem);
  if (!keys) {
    problem = path + ": " + problem;
    return false;
  }
  // The setting is replaced only after the text has parsed; a failure leaves the caller's value as
  // it was.
  setting.clear();
  for (const std::string& line : Split(text, "\n")) {
    if (!line.starts_with("untrusted comment:")) setting += " " + TrimSpaces(line);
  }
  setting = TrimSpaces(setting);
  return true;
}

MinisignVerdict CheckSigned(const TrustedKeys& keys, const std::string& name,
                            const std::string& content, const std::string& signatureFile) {
  if (!keys.required()) return {true, "", ""};
  if (!keys.problem.empty()) return {false, keys.problem, ""};
  MinisignVerdict verdict = VerifyMinisign(content, signatureFile, keys.keys);
  if (!verdict.valid)
    verdict.problem = "Signature check of " + name + " failed: " + verdict.problem;
  return verdict;
}

MinisignVerdict CheckSignedFile(const TrustedKeys& keys, const std::string& path) {
  if (!keys.required()) return {true, "", ""};
  const std::string name = BareName(path);
  std::string content, signature, description;
  // The small signature is read first, so an unsigned file is refused before up to 256 MiB of
  // content are loaded.
  if (ReadRegularFile(path + kSignatureSuffix, kMaxSignatureFile, signature, description) !=
      FileReadFault::None) {
    return {false, name + " is not signed: " + name + kSignatureSuffix + " - " + description, ""};
  }
  if (ReadRegularFile(path, kMaxSignedFile, content, description) != FileReadFault::None) {
    return {false, "Cannot read " + path + " - " + description, ""};
  }
  return CheckSigned(keys, name, content, signature);
}

MinisignVerdict AcceptSignedFile(const TrustedKeys& keys, const std::string& path) {
  MinisignVerdict verdict = CheckSignedFile(keys, path);
  if (!verdict.valid) {
    // A missing or unreadable signature is a refusal too, so the file goes in that case as well.
    std::remove(path.c_str());
    std::remove((path + kSignatureSuffix).c_str());
  }
  return verdict;
}

}  // namespace qv
