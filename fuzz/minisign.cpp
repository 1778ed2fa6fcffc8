// minisign signature and key files from a mirror: any text as the signature of a fixed content
// under a fixed key, and as a list of public keys. The seeds are genuine signatures with trusted
// comments "seed" and "seed legacy"; since the global signature binds the trusted comment, no
// input may pass with any other.
#include "minisign.h"
#include "check.h"

using namespace qv;
using qv::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::AsText(data, size);
  static const std::vector<MinisignPublicKey> keys = [] {
    std::string problem;
    return *ParsePublicKeys("RWSyFRQCQgvNbhNLsjUVdugtiZ0Fi9Ezl4dr0Os4NzzqKYiCOy50ZlX9", problem);
  }();
  const MinisignVerdict verdict = VerifyMinisign("fuzz content", text, keys);
  Require(
      !verdict.valid || verdict.trustedComment == "seed" || verdict.trustedComment == "seed legacy",
      "a trusted comment passed that was never signed");
  Require(verdict.valid || !verdict.problem.empty(), "a refusal without its reason");

  std::string problem;
  if (const auto parsed = ParsePublicKeys(text, problem)) {
    Require(!parsed->empty(), "no keys read without a problem");
  } else {
    Require(!problem.empty(), "keys refused without a problem");
  }
  return 0;
}
