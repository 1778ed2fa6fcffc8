// The station's check of what a mirror serves: with trusted keys set, versions.txt and every
// archive count only with a valid minisign signature by one of them; without keys nothing is
// checked.
#pragma once

#include <string>
#include <vector>

#include "minisign.h"

namespace qv {

// The extension of a signature file beside the file it signs.
inline constexpr const char* kSignatureSuffix = ".minisig";

struct TrustedKeys {
  std::vector<MinisignPublicKey> keys;
  std::string problem;  // the setting does not read: then nothing passes
  bool required() const { return !keys.empty() || !problem.empty(); }
};

// The keys of the WebUpdatePublicKey setting: one or more keys, base64, separated by spaces or
// commas (a whole .pub file reads too). An empty setting requires no signatures.
TrustedKeys ReadTrustedKeys(const std::string& setting);
// The keys of a .pub file (or a file of keys) as the setting's text; false with a message naming
// the file when it does not read.
bool ReadPublicKeyFile(const std::string& path, std::string& setting, std::string& problem);

// Checks content (shown as name) against the text of its .minisig file. Without keys every
// content passes; otherwise the verdict's problem is a whole message naming the file.
MinisignVerdict CheckSigned(const TrustedKeys& keys, const std::string& name,
                            const std::string& content, const std::string& signatureFile);
// The same for the file at path and path + ".minisig" beside it.
MinisignVerdict CheckSignedFile(const TrustedKeys& keys, const std::string& path);
// CheckSignedFile for a fetched file: a refused file is deleted with its signature, so that
// nothing imports it later.
MinisignVerdict AcceptSignedFile(const TrustedKeys& keys, const std::string& path);

}  // namespace qv
