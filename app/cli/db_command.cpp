// qvtool db list / db import / db check and archive create: the firmware version database and
// firmware archives.
#include <QJsonArray>
#include <QJsonObject>
#include <initializer_list>
#include <iostream>
#include <string_view>

#include "app_folders.h"
#include "archive.h"
#include "cli.h"
#include "device_types.h"
#include "folder_files.h"
#include "shown_text.h"
#include "signed_files.h"
#include "text.h"
#include "version_db.h"

namespace qv::cli {
namespace {

int RunDbList(const CliArgs& args);
int RunDbImport(const CliArgs& args);
int RunDbCheck(const CliArgs& args);
int RunArchiveCreate(const CliArgs& args);

const CliCommand kDbList{"db list",
                         "[--root DIR] [--json]",
                         "List the firmware version database with each version's health.",
                         {"--root"},
                         RunDbList};
const CliCommand kDbImport{
    "db import",
    "[--root DIR] [--public-key FILE] ARCHIVE",
    "Import a firmware archive (model_ID_image[_release].zip) into the database. With "
    "--public-key (a minisign .pub file) or WebUpdatePublicKey in settings.dat, ARCHIVE.minisig "
    "must hold a signature of it by that key.",
    {"--root", "--public-key"},
    RunDbImport};
const CliCommand kDbCheck{
    "db check",
    "VERSIONDIR [--json]",
    "Load one folder as a firmware version: setup.dat messages and file health.",
    {},
    RunDbCheck};
const CliCommand kArchiveCreate{"archive create",
                                "VERSIONDIR OUTDIR [--store]",
                                "Pack a version folder into a firmware archive named after its "
                                "setup.dat (--store: no compression).",
                                {},
                                RunArchiveCreate};

std::string RootOf(const CliArgs& args) {
  return args.value("--root", GetAppFolder(AppFolderVersions));
}

std::string HealthText(const clsFirmVersion& v) {
  return v.prop_IsHealthy() ? "healthy" : "UNHEALTHY: " + v.prop_CorruptionMessage();
}

// The release type a version folder's name gives; "" for a folder not named like a version.
std::string ReleaseTypeOfFolder(const std::string& folder) {
  std::string name = folder;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  int32_t image = 0;
  std::string releaseType;
  ParseVersionFolderName(BareName(name), image, releaseType);
  return releaseType;
}

QJsonObject VersionJson(const clsFirmVersion& v) {
  QJsonArray files;
  for (int32_t i = 1; i <= v.prop_NumSetupFiles(); ++i) {
    int32_t size = 0;
    clsFirmVersion::FileTime date;
    const std::string name = v.A_GetSetupFileInfo(i, size, date);
    std::string corruption;
    const bool corrupt = v.A_IsSetupFileCorrupt(i, corruption);
    files.append(QJsonObject{{"name", ToQString(name)},
                             {"size", size},
                             {"corrupt", corrupt},
                             {"corruption", ToQString(corruption)}});
  }
  return QJsonObject{{"deviceType", v.prop_DeviceType()},
                     {"model", ToQString(DeviceTypeName(v.prop_DeviceType()))},
                     {"idCode", ToQString(v.prop_IDCode())},
                     {"idName", ToQString(v.prop_IDDisplayName())},
                     {"image", v.prop_ImageNumber()},
                     {"releaseType", ToQString(v.prop_ReleaseType())},
                     {"displayVersion", ToQString(v.prop_VersionDisplayName())},
                     {"path", ToQString(v.prop_Path())},
                     {"healthy", v.prop_IsHealthy()},
                     {"corruption", ToQString(v.prop_CorruptionMessage())},
                     {"files", files}};
}

int RunDbList(const CliArgs& args) {
  if (!args.positional.empty()) return UsageError(kDbList, "no arguments expected");
  clsVersionDB db;
  std::string message;
  if (!db.A_LoadDatabase(RootOf(args), message)) return Fail(message);
  int32_t unhealthy = 0;
  const int32_t healthy = db.A_GetNumHealthyVersions(unhealthy);
  // Only the form asked for is built. The text goes out in blocks: one write per block rather
  // than a stream insertion per piece, and no buffer the size of a large listing.
  const bool json = args.has("--json");
  QJsonArray devices;
  std::string text;
  constexpr size_t kBlock = 64 * 1024;
  const auto line = [&text](std::initializer_list<std::string_view> pieces) {
    for (const std::string_view piece : pieces) text += piece;
    text += '\n';
    if (text.size() < kBlock) return;
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
  };
  if (!json) line({"Root: ", Shown(db.propRootPath())});
  for (int32_t d = 1; d <= db.prop_NumDeviceFolders(); ++d) {
    const std::string model = DeviceTypeName(db.prop_DeviceFolderType(d));
    QJsonArray ids;
    if (!json) line({model});
    for (int32_t i = 1; i <= db.prop_NumDeviceIDs(d); ++i) {
      QJsonArray versions;
      if (!json) {
        line({"  ", Shown(db.prop_DeviceIDCode(d, i)), "  ", Shown(db.prop_DeviceIDName(d, i))});
      }
      for (int32_t v = 1; v <= db.prop_NumDeviceVersions(d, i); ++v) {
        const FirmVersionPtr version = db.prop_DeviceVersion(d, i, v);
        if (!version) continue;
        if (json) {
          QJsonObject entry = VersionJson(*version);
          entry["name"] = ToQString(db.prop_DeviceVersionName(d, i, v));
          versions.append(entry);
        } else {
          std::string name = db.prop_DeviceVersionName(d, i, v);
          name.resize(std::max<size_t>(name.size(), 14), ' ');
          line({"    ", Shown(name), " ", Shown(version->prop_VersionDisplayName()), "  ",
                Shown(HealthText(*version))});
        }
      }
      if (!json) continue;
      ids.append(QJsonObject{{"idCode", ToQString(db.prop_DeviceIDCode(d, i))},
                             {"idName", ToQString(db.prop_DeviceIDName(d, i))},
                             {"versions", versions}});
    }
    if (!json) continue;
    devices.append(QJsonObject{
        {"deviceType", db.prop_DeviceFolderType(d)}, {"model", ToQString(model)}, {"ids", ids}});
  }
  if (json) {
    PrintJson(QJsonObject{{"root", ToQString(db.propRootPath())},
                          {"healthy", healthy},
                          {"unhealthy", unhealthy},
                          {"devices", devices}});
  } else {
    line({"Healthy versions: ", std::to_string(healthy),
          ", unhealthy: ", std::to_string(unhealthy)});
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  return kExitOk;
}

int RunDbImport(const CliArgs& args) {
  if (args.positional.size() != 1) return UsageError(kDbImport, "expected one ARCHIVE");
  const std::string root = RootOf(args);
  ScriptedPrompts prompts;
  if (!CreateFolderPath(root, prompts)) return Fail(prompts.boxes().back().text);
  clsVersionDB db;
  std::string message;
  if (!db.A_LoadDatabase(root, message)) return Fail(message);
  std::string keys;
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

int RunDbCheck(const CliArgs& args) {
  if (args.positional.size() != 1) return UsageError(kDbCheck, "expected one VERSIONDIR");
  const std::string folder = args.positional[0];
  clsFirmVersion version;
  version.A_LoadVersionFromPath(folder, ReleaseTypeOfFolder(folder));
  if (args.has("--json")) {
    PrintJson(VersionJson(version));
  } else {
    std::cout << "Folder:          " << Shown(version.prop_Path()) << '\n'
              << "Device:          " << DeviceTypeName(version.prop_DeviceType()) << '\n'
              << "ID code:         " << Shown(version.prop_IDCode()) << "  "
              << Shown(version.prop_IDDisplayName()) << '\n'
              << "Image:           " << version.prop_ImageNumber() << "  "
              << Shown(version.prop_VersionDisplayName()) << '\n'
              << "Release type:    "
              << (version.prop_ReleaseType().empty() ? "Full Production"
                                                     : Shown(version.prop_ReleaseType()))
              << '\n';
    for (int32_t i = 1; i <= version.prop_NumSetupFiles(); ++i) {
      int32_t size = 0;
      clsFirmVersion::FileTime date;
      const std::string name = version.A_GetSetupFileInfo(i, size, date);
      std::string corruption;
      version.A_IsSetupFileCorrupt(i, corruption);
      std::cout << "  " << Shown(name) << "  " << size << " bytes  "
                << (corruption.empty() ? "ok" : corruption) << '\n';
    }
    std::cout << "Health:          " << Shown(HealthText(version)) << '\n';
  }
  return version.prop_IsHealthy() ? kExitOk : kExitFailure;
}

int RunArchiveCreate(const CliArgs& args) {
  if (args.positional.size() != 2) {
    return UsageError(kArchiveCreate, "expected VERSIONDIR and OUTDIR");
  }
  const std::string& folder = args.positional[0];
  clsFirmVersion version;
  version.A_LoadVersionFromPath(folder, ReleaseTypeOfFolder(folder));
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
  std::cout << Shown(archive) << '\n';
  return kExitOk;
}

}  // namespace

void RegisterDbCommands(std::vector<CliCommand>& commands) {
  for (const CliCommand* c : {&kDbList, &kDbImport, &kDbCheck, &kArchiveCreate}) {
    commands.push_back(*c);
  }
}

}  // namespace qv::cli
