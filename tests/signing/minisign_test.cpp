// Signatures made by the minisign tool are checked here, and ours are checked by the tool.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>

#include "minisign.h"
#include "minisign_tool.h"
#include "run_program.h"
#include "signed_files.h"
#include "temp_dir.h"

namespace qv::test {
namespace {

// Two key pairs made by the tool itself: keys_ signs, and other_ is the stranger whose key must
// not be enough. Both are made anew for each test.
class Minisign : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = MakeMinisignKeys(dir_.str(), "quality");
    other_ = MakeMinisignKeys(dir_.str(), "other");
  }
  // Uses EXPECT because an ASSERT cannot leave a function that returns a value. After a failed
  // parse the caller gets an empty list.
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
  // The length is given because the text contains a NUL: 8 letters, CR and LF, the NUL and 6
  // letters make 17. Without it the string would end after 10 bytes.
  const std::string content = std::string("versions\r\n\0binary", 17);
  const std::string file = dir_.write("versions.txt", content);
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    ASSERT_TRUE(MinisignSign(keys_, {file}, legacy, "released by QA 7"));
    const std::string signature = ReadFile(file + ".minisig");
    // The signature stands on the second line. Its first two base64 characters carry 12 bits: the
    // whole first byte and the upper half of the second, which is 6 for "d" and 4 for "D".
    const std::string sigLine = signature.substr(signature.find('\n') + 1, 2);
    EXPECT_EQ(sigLine, legacy ? "RW" : "RU");  // base64 of "Ed" and "ED"

    const auto good = VerifyMinisign(content, signature, Trusted(keys_));
    EXPECT_TRUE(good.valid) << good.problem;
    EXPECT_EQ(good.trustedComment, "released by QA 7");
    // Any one of several keys will do.
    auto both = Trusted(other_);
    // The matching key comes last, so the check has to look beyond the first key.
    both.push_back(Trusted(keys_)[0]);
    EXPECT_TRUE(VerifyMinisign(content, signature, both).valid);

    // Only the trusted comment changes, at the same length. The signature of the content stays
    // good, so the second signature, which covers the comment, has to catch it.
    std::string comment = signature;
    comment.replace(comment.find("QA 7"), 4, "QA 8");
    struct Case {
      std::string what, content, signature;
      std::vector<MinisignPublicKey> keys;
      std::string problem;
    };
    // Each case spoils one thing and leaves the rest good, so the message shows which of the
    // checks refused it.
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
      // A comment must not be handed on after a failed check, not even where only the content was
      // altered.
      EXPECT_TRUE(verdict.trustedComment.empty()) << k.what;
    }
  }
}

TEST_F(Minisign, PublicKeysInTheWrongFormAreRefusedClearly) {
  std::string problem;
  const auto pub = ParsePublicKeys(ReadFile(keys_.publicKeyFile), problem);
  ASSERT_TRUE(pub) << problem;
  // The tool ends the first line of a .pub file with the key id as 16 hexadecimal digits, and
  // KeyIdText has to give the same text.
  EXPECT_EQ(KeyIdText(pub->at(0).keyId), ReadFile(keys_.publicKeyFile)
                                             .substr(std::string("untrusted comment: minisign "
                                                                 "public key ")
                                                         .size(),
                                                     16));
  const auto two = ParsePublicKeys(keys_.publicKey + ", " + other_.publicKey, problem);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->size(), 2u);

  // Cuts out the second line. With line ends at 10 and 20, it starts at 11 and has 20 - 10 - 1 = 9
  // characters.
  const std::string secretLine = [&] {
    const std::string s = ReadFile(keys_.secretKeyFile);
    return s.substr(s.find('\n') + 1, s.find('\n', s.find('\n') + 1) - s.find('\n') - 1);
  }();
  // Decoding alone is not enough: 40 characters are proper base64 for 30 bytes, and a key with
  // "AAAA" added gives 45, but a public key has 42.
  for (const std::string& bad :
       {std::string("hello"), keys_.publicKey.substr(0, 40), keys_.publicKey + "AAAA", secretLine,
        std::string("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIB")}) {
    EXPECT_FALSE(ParsePublicKeys(bad, problem)) << bad;
    EXPECT_NE(problem.find("is not a minisign public key"), std::string::npos) << problem;
  }
  // The comment line is passed over and nothing is left, which gets a message of its own.
  EXPECT_FALSE(ParsePublicKeys("untrusted comment: nothing else\n", problem));
  EXPECT_EQ(problem, "No minisign public key found");

  // A setting that does not read requires signatures all the same and lets nothing pass.
  const TrustedKeys broken = ReadTrustedKeys("RWQnot-a-key");
  EXPECT_TRUE(broken.required());
  // The signature is empty too, but the unreadable key is the problem that gets reported.
  const auto verdict = CheckSigned(broken, "versions.txt", "x", "");
  EXPECT_FALSE(verdict.valid);
  EXPECT_TRUE(
      verdict.problem.starts_with("WebUpdatePublicKey: 'RWQnot-a-key' is not a minisign "
                                  "public key"))
      << verdict.problem;
  // A blank setting, unlike a broken one, means that no signature is asked for.
  EXPECT_FALSE(ReadTrustedKeys("  ").required());
}

TEST_F(Minisign, OurSignaturesPassTheTool) {
  std::string problem;
  const auto secret = ParseSecretKey(ReadFile(keys_.secretKeyFile), nullptr, problem);
  ASSERT_TRUE(secret) << problem;
  // The public key held in the secret one must be the one in the .pub file, or stations would
  // refuse what is signed here.
  EXPECT_EQ(secret->publicKey().key, Trusted(keys_)[0].key);
  const std::string file = dir_.write("fw/QV-3310_0001_12.zip", std::string(70000, 'z'));
  dir_.write("fw/QV-3310_0001_12.zip.minisig",
             SignMinisign(ReadFile(file), *secret, "timestamp:1\tfile:QV-3310_0001_12.zip"));
  // -V verifies and -H accepts only the prehashed form, so SignMinisign has to produce that form.
  const auto checked =
      RunProgram("/usr/bin/minisign", {"-V", "-H", "-p", keys_.publicKeyFile, "-m", file});
  EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
  EXPECT_NE(checked.out.find("file:QV-3310_0001_12.zip"), std::string::npos) << checked.out;

  std::string damaged = ReadFile(keys_.secretKeyFile);
  // The 120th character of the key line carries six bits of byte 89, inside the secret key at
  // bytes 62 to 125. The text stays valid base64 of the right length, so only the checksum can
  // notice the change.
  char& inSecret = damaged[damaged.find('\n') + 120];
  inSecret = inSecret == 'A' ? 'B' : 'A';
  EXPECT_FALSE(ParseSecretKey(damaged, nullptr, problem));
  EXPECT_EQ(problem, "The secret key file is damaged");
  EXPECT_FALSE(ParseSecretKey(ReadFile(keys_.publicKeyFile), nullptr, problem));
  EXPECT_EQ(problem, "Not a minisign secret key file");
}

// The password-free key re-encrypted the way minisign encrypts keys, with the cheapest scrypt
// limits so that the test stays light; minisign itself signs with it to show the form is right.
std::string EncryptedKeyFile(const std::string& plainKeyFile, const std::string& password) {
  const std::string plain = ReadFile(plainKeyFile);
  const size_t line2 = plain.find('\n') + 1;
  const std::string b64 = plain.substr(line2, plain.find('\n', line2) - line2);
  // The layout is 2 bytes each for the signature, key derivation and checksum algorithms, 32 of
  // salt, 8 each for the two limits, then 104 to encrypt: key id 8, secret key 64, checksum 32.
  // That makes 158.
  std::vector<unsigned char> key(158);
  size_t length = 0;
  EXPECT_EQ(sodium_base642bin(key.data(), key.size(), b64.data(), b64.size(), nullptr, &length,
                              nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  EXPECT_EQ(length, key.size());
  // "Sc" marks the key as encrypted with scrypt; a reader then asks for a password.
  std::memcpy(key.data() + 2, "Sc", 2);
  randombytes_buf(key.data() + 6, 32);
  const unsigned long long ops = crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_MIN;
  const unsigned long long mem = crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_MIN;
  // Both limits are stored with the lowest byte first: 0x8000 becomes 00 80 and six zeros.
  for (size_t i = 0; i < 8; ++i) {
    key[38 + i] = static_cast<unsigned char>(ops >> (8 * i));
    key[46 + i] = static_cast<unsigned char>(mem >> (8 * i));
  }
  // The checksum covers the algorithm bytes, the key id and the secret key. It must be computed
  // before the encryption below, because it is taken over the plain bytes and is then encrypted
  // with them.
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, 32);
  crypto_generichash_update(&state, key.data(), 2);
  crypto_generichash_update(&state, key.data() + 54, 72);
  crypto_generichash_final(&state, key.data() + 126, 32);
  unsigned char stream[104];
  EXPECT_EQ(crypto_pwhash_scryptsalsa208sha256(stream, sizeof stream, password.data(),
                                               password.size(), key.data() + 6, ops, mem),
            0);
  // Covers bytes 54 to 157, the end of the key. The same XOR with the same stream decrypts it, so
  // a wrong password yields garbage that fails the checksum.
  for (size_t i = 0; i < sizeof stream; ++i) key[54 + i] ^= stream[i];
  // 158 bytes become 212 base64 characters and a closing NUL, so 300 is enough.
  char text[300];
  sodium_bin2base64(text, sizeof text, key.data(), key.size(), sodium_base64_VARIANT_ORIGINAL);
  return "untrusted comment: minisign encrypted secret key\n" + std::string(text) + "\n";
}

TEST_F(Minisign, EncryptedSecretKeysNeedTheirPassword) {
  // sodium_init returns 1 when it has already run, so only a negative value is a failure.
  ASSERT_GE(sodium_init(), 0);
  const std::string keyFile =
      dir_.write("encrypted.key", EncryptedKeyFile(keys_.secretKeyFile, "open sesame"));
  const std::string file = dir_.write("versions.txt", "[QV-3310]\r\n");
  // The tool reads the password from the pipe, where the newline ends it and is not part of it.
  const auto byTool = RunProgram("/bin/sh", {"-c",
                                             "printf 'open sesame\\n' | /usr/bin/minisign "
                                             "-S -s '" +
                                                 keyFile + "' -m '" + file + "'"});
  ASSERT_EQ(byTool.exitCode, 0) << byTool.out << byTool.err;

  std::string problem;
  const auto plain = ParseSecretKey(ReadFile(keys_.secretKeyFile), nullptr, problem);
  ASSERT_TRUE(plain) << problem;
  const auto opened = ParseSecretKey(
      ReadFile(keyFile), [] { return std::string("open sesame"); }, problem);
  ASSERT_TRUE(opened) << problem;
  EXPECT_EQ(opened->key, plain->key);
  EXPECT_EQ(opened->keyId, plain->keyId);
  // The password is used as it is given, so one blank at the end makes it a wrong one.
  EXPECT_FALSE(ParseSecretKey(
      ReadFile(keyFile), [] { return std::string("open sesame "); }, problem));
  EXPECT_EQ(problem, "Wrong password for the secret key");
}

}  // namespace
}  // namespace qv::test
