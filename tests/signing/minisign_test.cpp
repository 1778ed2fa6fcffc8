// Signatures made by the minisign tool are checked here, and ours are checked by the tool.
#include <gtest/gtest.h>

#include "minisign.h"
#include "minisign_tool.h"
#include "run_program.h"
#include "signed_files.h"
#include "temp_dir.h"

namespace qv::test {
namespace {

class Minisign : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = MakeMinisignKeys(dir_.str(), "quality");
    other_ = MakeMinisignKeys(dir_.str(), "other");
  }
  std::vector<MinisignPublicKey> Trusted(const MinisignKeyPair& pair) {
    std::string problem;
    auto keys = ParsePublicKeys(ReadFile(pair.publicKeyFile), problem);
    EXPECT_TRUE(keys) << problem;
    return keys ? *keys : std::vector<MinisignPublicKey>{};
  }

  TempDir dir_;
  MinisignKeyPair keys_, other_;
};

TEST_F(Minisign, SignaturesOfTheToolAreCheckedBothForms) {
  const std::string content = std::string("versions\r\n\0binary", 17);
  const std::string file = dir_.write("versions.txt", content);
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    ASSERT_TRUE(MinisignSign(keys_, {file}, legacy, "released by QA 7"));
    const std::string signature = ReadFile(file + ".minisig");
    const std::string sigLine = signature.substr(signature.find('\n') + 1, 2);
    EXPECT_EQ(sigLine, legacy ? "RW" : "RU");  // base64 of "Ed" and "ED"

    const auto good = VerifyMinisign(content, signature, Trusted(keys_));
    EXPECT_TRUE(good.valid) << good.problem;
    EXPECT_EQ(good.trustedComment, "released by QA 7");
    // Any one of several keys will do.
    auto both = Trusted(other_);
    both.push_back(Trusted(keys_)[0]);
    EXPECT_TRUE(VerifyMinisign(content, signature, both).valid);

    std::string comment = signature;
    comment.replace(comment.find("QA 7"), 4, "QA 8");
    struct Case {
      std::string what, content, signature;
      std::vector<MinisignPublicKey> keys;
      std::string problem;
    };
    for (const Case& k : std::vector<Case>{
             {"altered content", content + " ", signature, Trusted(keys_),
              "the signature does not match the content"},
             {"altered trusted comment", content, comment, Trusted(keys_),
              "the trusted comment does not match its signature"},
             {"other key", content, signature, Trusted(other_), "which is not a trusted key"},
             {"no signature", content, "untrusted comment: x\nRWQ\n", Trusted(keys_),
              "not a minisign signature"},
         }) {
      const auto verdict = VerifyMinisign(k.content, k.signature, k.keys);
      EXPECT_FALSE(verdict.valid) << k.what;
      EXPECT_NE(verdict.problem.find(k.problem), std::string::npos)
          << k.what << ": " << verdict.problem;
      EXPECT_TRUE(verdict.trustedComment.empty()) << k.what;
    }
  }
}

TEST_F(Minisign, PublicKeysInTheWrongFormAreRefusedClearly) {
  std::string problem;
  const auto pub = ParsePublicKeys(ReadFile(keys_.publicKeyFile), problem);
  ASSERT_TRUE(pub) << problem;
  EXPECT_EQ(KeyIdText(pub->at(0).keyId), ReadFile(keys_.publicKeyFile)
                                             .substr(std::string("untrusted comment: minisign "
                                                                 "public key ")
                                                         .size(),
                                                     16));
  const auto two = ParsePublicKeys(keys_.publicKey + ", " + other_.publicKey, problem);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->size(), 2u);

  const std::string secretLine = [&] {
    const std::string s = ReadFile(keys_.secretKeyFile);
    return s.substr(s.find('\n') + 1, s.find('\n', s.find('\n') + 1) - s.find('\n') - 1);
  }();
  for (const std::string& bad :
       {std::string("hello"), keys_.publicKey.substr(0, 40), keys_.publicKey + "AAAA", secretLine,
        std::string("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIB")}) {
    EXPECT_FALSE(ParsePublicKeys(bad, problem)) << bad;
    EXPECT_NE(problem.find("is not a minisign public key"), std::string::npos) << problem;
  }
  EXPECT_FALSE(ParsePublicKeys("untrusted comment: nothing else\n", problem));
  EXPECT_EQ(problem, "No minisign public key found");

  // A setting that does not read requires signatures all the same and lets nothing pass.
  const TrustedKeys broken = ReadTrustedKeys("RWQnot-a-key");
  EXPECT_TRUE(broken.required());
  const auto verdict = CheckSigned(broken, "versions.txt", "x", "");
  EXPECT_FALSE(verdict.valid);
  EXPECT_TRUE(
      verdict.problem.starts_with("WebUpdatePublicKey: 'RWQnot-a-key' is not a minisign "
                                  "public key"))
      << verdict.problem;
  EXPECT_FALSE(ReadTrustedKeys("  ").required());
}

TEST_F(Minisign, OurSignaturesPassTheTool) {
  std::string problem;
  const auto secret = ParseSecretKey(ReadFile(keys_.secretKeyFile), nullptr, problem);
  ASSERT_TRUE(secret) << problem;
  EXPECT_EQ(secret->publicKey().key, Trusted(keys_)[0].key);
  const std::string file = dir_.write("fw/QV-3310_0001_12.zip", std::string(70000, 'z'));
  dir_.write("fw/QV-3310_0001_12.zip.minisig",
             SignMinisign(ReadFile(file), *secret, "timestamp:1\tfile:QV-3310_0001_12.zip"));
  const auto checked =
      RunProgram("/usr/bin/minisign", {"-V", "-H", "-p", keys_.publicKeyFile, "-m", file});
  EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
  EXPECT_NE(checked.out.find("file:QV-3310_0001_12.zip"), std::string::npos) << checked.out;

  std::string damaged = ReadFile(keys_.secretKeyFile);
  char& inSecret = damaged[damaged.find('\n') + 120];
  inSecret = inSecret == 'A' ? 'B' : 'A';
  EXPECT_FALSE(ParseSecretKey(damaged, nullptr, problem));
  EXPECT_EQ(problem, "The secret key file is damaged");
  EXPECT_FALSE(ParseSecretKey(ReadFile(keys_.publicKeyFile), nullptr, problem));
  EXPECT_EQ(problem, "Not a minisign secret key file");
}

}  // namespace
}  // namespace qv::test
