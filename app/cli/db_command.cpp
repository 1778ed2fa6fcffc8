// qvtool db import and archive create: firmware archives into and out of the version database;
// the db commands in the order the overview shows them.
#include <iostream>

#include "app_folders.h"
#include "archive.h"
#include "cli.h"
#include "db_listing.h"
#include "shown_text.h"
#include "signed_files.h"
#include "text.h"
#include "version_db.h"

namespace qv::cli {
namespace {

// Declared ahead because each table entry points to its function, while the function names the
// entry in its usage errors.
int RunDbImport(const CliArgs& args);
int RunArchiveCreate(const CliArgs& args);

const CliCommand kDbImport{
    "db import",
    "[--root DIR] [--public-key FILE] ARCHIVE",
    "Import a firmware archive (model_ID_image[_release].zip) into the database. With "
    "--public-key (a minisign .pub file) or WebUpdatePublicKey in settings.dat, ARCHIVE.minisig "
    "must hold a signature of it by that key.",
    {"--root", "--public-key"},
    RunDbImport};
const CliCommand kArchiveCreate{"archive create",
                                "VERSIONDIR OUTDIR [--store]",
                                "Pack a version folder into a firmware archive named after its "
                                "setup.dat (--store: no compression).",
                                {},
                                RunArchiveCreate};

// The order of the steps is the guard: the signature is checked before the import, so a refused
// archive leaves the database's contents as they were. The root folder is created and loaded
// earlier, so it may exist even after a refusal.
int RunDbImport(const CliArgs& args) {
  if (args.positional.size() != 1) return UsageError(kDbImport, "expected one ARCHIVE");
  const std::string root = args.value("--root", GetAppFolder(AppFolderVersions));
  ScriptedPrompts prompts;
  // The prompts object records the boxes instead of showing them, and the last one supplies the
  // failure text. This relies on CreateFolderPath raising a box whenever it fails.
  if (!CreateFolderPath(root, prompts)) return Fail(prompts.boxes().back().text);
  clsVersionDB db;
  std::string message;
  if (!db.A_LoadDatabase(root, message)) return Fail(message);
  std::string keys;
  // Fails only for a --public-key file that does not read; the saved setting is passed on as it
  // is, and ReadTrustedKeys interprets it below.
  if (!UpdateKeySetting(args, SavedSettings(), keys, message)) return Fail(message);
  if (const auto signature = CheckSignedFile(ReadTrustedKeys(keys), args.positional[0]);
      !signature.valid) {
    return Fail(signature.problem);
  }
  if (!db.A_ImportVersionFromFile(args.positional[0], message)) return Fail(message);
  std::cout << "Imported " << Shown(args.positional[0]) << " into " << Shown(db.propRootPath())
            << '\n';
  return kExitOk;
}

// The archive's name comes from the loaded version's model, ID code, image number and release
// type, not from the folder's name directly; only the release type is first worked out from the
// folder.
int RunArchiveCreate(const CliArgs& args) {
  if (args.positional.size() != 2) {
    return UsageError(kArchiveCreate, "expected VERSIONDIR and OUTDIR");
  }
  const std::string& folder = args.positional[0];
  clsFirmVersion version;
  version.A_LoadVersionFromPath(folder, ReleaseTypeOfFolder(folder));
  // Checked before OUTDIR is created, so a version that cannot be archived leaves no new folder
  // behind.
  if (!version.prop_IsHealthy()) {
    return Fail("Cannot archive " + folder + " - " + version.prop_CorruptionMessage());
  }
  const std::string fileList = ArchiveFileList(version);
  ScriptedPrompts prompts;
  if (!CreateFolderPath(args.positional[1], prompts)) return Fail(prompts.boxes().back().text);
  const std::string archive = JoinPath(
      args.positional[1], ArchiveFileName(version.prop_DeviceType(), version.prop_IDCode(),
                                          version.prop_ImageNumber(), version.prop_ReleaseType()));
  std::string message;
  if (!A_CreateArchive(archive, fileList, message, args.has("--store"))) return Fail(message);
  // The path stands alone on stdout, so a script can capture it as the command's result.
  std::cout << Shown(archive) << '\n';
  return kExitOk;
}

}  // namespace

void RegisterDbCommands(std::vector<CliCommand>& commands) {
  // The table receives copies, so the pointers are needed only during this loop. The order affects
  // only listings: FindCommand chooses by the number of matching words, not by position, as long
  // as names differ.
  for (const CliCommand* c : {&DbListCommand(), &kDbImport, &DbCheckCommand(), &kArchiveCreate}) {
    commands.push_back(*c);
  }
}

}  // namespace qv::cli
