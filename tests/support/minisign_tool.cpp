/*
 * Runs the minisign program to make key pairs and sign files for tests, and reports a failed run
 * as a test failure with the program's output.
 */
#include "minisign_tool.h"

#include <gtest/gtest.h>

#include "run_program.h"
#include "temp_dir.h"

namespace qv::test {

namespace {

constexpr const char* kMinisign = "/usr/bin/minisign";

}  // namespace

MinisignKeyPair MakeMinisignKeys(const std::string& folder, const std::string& name) {
  MinisignKeyPair keys{folder + "/" + name + ".pub", folder + "/" + name + ".key", ""};
  // -W makes a secret key without a password, so that signing later needs no prompt.
  const auto made =
      RunProgram(kMinisign, {"-G", "-W", "-p", keys.publicKeyFile, "-s", keys.secretKeyFile});
  EXPECT_EQ(made.exitCode, 0) << made.out << made.err;
  const std::string pub = ReadFile(keys.publicKeyFile);
  // The key is the second line of the public key file; the first is a comment.
  const size_t line2 = pub.find('\n') + 1;
  keys.publicKey = pub.substr(line2, pub.find('\n', line2) - line2);
  return keys;
}

bool MinisignSign(const MinisignKeyPair& keys, const std::vector<std::string>& files, bool legacy,
                  const std::string& trustedComment) {
  std::vector<std::string> args{"-S", "-s", keys.secretKeyFile};
  if (legacy) args.push_back("-l");
  if (!trustedComment.empty()) args.insert(args.end(), {"-t", trustedComment});
  // -m goes last because the names that follow it are taken as the files to sign.
  args.push_back("-m");
  args.insert(args.end(), files.begin(), files.end());
  const auto signed_ = RunProgram(kMinisign, args);
  EXPECT_EQ(signed_.exitCode, 0) << signed_.out << signed_.err;
  return signed_.exitCode == 0;
}

}  // namespace qv::test
