// The standard minisign tool as the signer in tests: key pairs without a password, made in a
// test's own folder.
#pragma once

#include <string>
#include <vector>

namespace qv::test {

struct MinisignKeyPair {
  std::string publicKeyFile;  // the .pub file
  std::string secretKeyFile;
  std::string publicKey;  // its second line, base64
};

// A new key pair in folder, named name.pub and name.key.
MinisignKeyPair MakeMinisignKeys(const std::string& folder, const std::string& name);
// Signs each file into file.minisig: prehashed, or the legacy form; false on the tool's failure.
bool MinisignSign(const MinisignKeyPair& keys, const std::vector<std::string>& files,
                  bool legacy = false, const std::string& trustedComment = "");

}  // namespace qv::test
