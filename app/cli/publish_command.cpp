// qvtool publish: the version database as a folder that any static web server can serve as the
// web update domain, optionally signed with a minisign secret key.
#include <termios.h>
#include <unistd.h>

#include <ctime>
#include <iostream>

#include "app_folders.h"
#include "cli.h"
#include "file_read.h"
#include "minisign.h"
#include "mirror_publisher.h"
#include "shown_text.h"
#include "version_db.h"

namespace qv::cli {
namespace {

// Declared ahead because kPublish points to the function, and the function names kPublish in its
// usage errors.
int RunPublish(const CliArgs& args);

const CliCommand kPublish{
    "publish",
    "--out DIR [--root DIR] [--base PATH] [--sign SECRET_KEY_FILE] "
    "[--newer-release VERSION --info-url PATH --download-url PATH]",
    "Write versions.txt and an archive of every healthy version of the database (--root, default "
    "the per-user database) into DIR, archives under PATH (default /firmware); serve DIR with "
    "any web server and make it the web update domain. Re-running updates DIR in place. --sign "
    "writes a minisign signature beside every file; --newer-release announces a newer release "
    "of the program.",
    {"--out", "--root", "--base", "--sign", "--newer-release", "--info-url", "--download-url"},
    RunPublish};

// The password of an encrypted secret key, read from standard input without echo on a terminal.
std::string ReadPassword(const std::string& keyFile) {
  // The question goes to stderr, so a redirected stdout holds only the report of files.
  std::cerr << "Password for " << Shown(keyFile) << ": " << std::flush;
  termios saved{};
  // Both calls must succeed: only then does saved hold settings that can be put back. A password
  // from a pipe is read as it comes.
  const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also drops input that was typed but not yet read, so keys pressed before the echo
    // went off do not become part of the password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string password;
  // At end of input the password stays empty.
  std::getline(std::cin, password);
  if (terminal) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  // The Enter that ended the password was not echoed, so the line is ended here.
  std::cerr << '\n';
  return password;
}

int RunPublish(const CliArgs& args) {
  if (!args.positional.empty()) return UsageError(kPublish, "unexpected argument");
  if (!args.has("--out")) return UsageError(kPublish, "--out DIR is required");
  PublishOptions options;
  options.outDir = args.value("--out");
  options.base = args.value("--base", options.base);
  const bool release = args.has("--newer-release");
  // All three or none: with --info-url alone, release is false while has("--info-url") is true,
  // and the mismatch is a usage error.
  if (release != args.has("--info-url") || release != args.has("--download-url")) {
    return UsageError(kPublish, "--newer-release, --info-url and --download-url go together");
  }
  if (release) {
    options.newerRelease = NewerRelease{args.value("--newer-release"), args.value("--info-url"),
                                        args.value("--download-url")};
  }
  // Checked before the key is read, so a wrong option is reported without asking for a password
  // first.
  if (const std::string problem = PublishOptionsProblem(options); !problem.empty()) {
    return UsageError(kPublish, problem);
  }
  // Declared outside the block below because options.signingKey points into it until PublishMirror
  // has returned.
  std::optional<MinisignSecretKey> key;
  if (args.has("--sign")) {
    const std::string keyFile = args.value("--sign");
    std::string text, problem;
    if (ReadRegularFile(keyFile, 4096, text, problem) != FileReadFault::None) {
      return Fail("Cannot read the secret key " + keyFile + " - " + problem);
    }
    // The password is passed as a function, so the question appears only if the parser calls it.
    key = ParseSecretKey(
        text, [&] { return ReadPassword(keyFile); }, problem);
    if (!key) return Fail(keyFile + ": " + problem);
    options.signingKey = &*key;
  }
  options.timestamp = static_cast<int64_t>(std::time(nullptr));

  // Loaded after the options and the key have been accepted, so a mistake in those ends the run
  // before the database is touched.
  clsVersionDB db;
  std::string error;
  if (!db.A_LoadDatabase(args.value("--root", GetAppFolder(AppFolderVersions)), error)) {
    return Fail(error);
  }
  PublishResult result;
  if (!PublishMirror(db, options, result, error)) return Fail(error);
  for (const auto& f : result.written) std::cout << "Wrote " << Shown(f) << '\n';
  for (const auto& f : result.removed) std::cout << "Removed " << Shown(f) << '\n';
  // A skipped file is only reported: the exit code stays kExitOk.
  for (const auto& f : result.skipped) {
    std::cerr << "Skipped " << Shown(f) << ": its name cannot be a web address\n";
  }
  std::cout << result.unchanged.size() << " file(s) unchanged\n";
  return kExitOk;
}

}  // namespace

void RegisterPublishCommands(std::vector<CliCommand>& commands) {
  commands.push_back(kPublish);
}

}  // namespace qv::cli
