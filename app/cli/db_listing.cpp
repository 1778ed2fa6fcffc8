#include "db_listing.h"

#include <iostream>
#include <string_view>

#include "app_folders.h"
#include "device_types.h"
#include "json_writer.h"
#include "shown_text.h"
#include "stdout_blocks.h"
#include "text.h"
#include "version_db.h"

namespace qv::cli {
namespace {

int RunDbList(const CliArgs& args);
int RunDbCheck(const CliArgs& args);

const CliCommand kDbList{"db list",
                         "[--root DIR] [--json]",
                         "List the firmware version database with each version's health.",
                         {"--root"},
                         RunDbList};
const CliCommand kDbCheck{
    "db check",
    "VERSIONDIR [--json]",
    "Load one folder as a firmware version: setup.dat messages and file health.",
    {},
    RunDbCheck};

void AppendHealth(std::string& out, const clsFirmVersion& v) {
  if (v.prop_IsHealthy()) {
    out += "healthy";
  } else {
    out += "UNHEALTHY: ";
    AppendShown(out, v.prop_CorruptionMessage());
  }
}

// A version's members, the listing's name among them when one is given (keys in name order,
// the order the listing has always had).
void WriteVersion(JsonWriter& json, const clsFirmVersion& v, const std::string* name) {
  json.BeginObject();
  json.Key("corruption").String(v.prop_CorruptionMessage());
  json.Key("deviceType").Int(v.prop_DeviceType());
  json.Key("displayVersion").String(v.prop_VersionDisplayName());
  json.Key("files").BeginArray();
  for (int32_t i = 1; i <= v.prop_NumSetupFiles(); ++i) {
    int32_t size = 0;
    clsFirmVersion::FileTime date;
    const std::string file = v.A_GetSetupFileInfo(i, size, date);
    std::string corruption;
    const bool corrupt = v.A_IsSetupFileCorrupt(i, corruption);
    json.BeginObject();
    json.Key("corrupt").Bool(corrupt);
    json.Key("corruption").String(corruption);
    json.Key("name").String(file);
    json.Key("size").Int(size);
    json.EndObject();
  }
  json.EndArray();
  json.Key("healthy").Bool(v.prop_IsHealthy());
  json.Key("idCode").String(v.prop_IDCode());
  json.Key("idName").String(v.prop_IDDisplayName());
  json.Key("image").Int(v.prop_ImageNumber());
  json.Key("model").String(DeviceTypeName(v.prop_DeviceType()));
  if (name) json.Key("name").String(*name);
  json.Key("path").String(v.prop_Path());
  json.Key("releaseType").String(v.prop_ReleaseType());
  json.EndObject();
}

void ListJson(const clsVersionDB& db, int32_t healthy, int32_t unhealthy, StdoutBlocks& out) {
  JsonWriter json(out.text());
  json.BeginObject();
  json.Key("devices").BeginArray();
  for (int32_t d = 1; d <= db.prop_NumDeviceFolders(); ++d) {
    json.BeginObject();
    json.Key("deviceType").Int(db.prop_DeviceFolderType(d));
    json.Key("ids").BeginArray();
    for (int32_t i = 1; i <= db.prop_NumDeviceIDs(d); ++i) {
      json.BeginObject();
      json.Key("idCode").String(db.prop_DeviceIDCode(d, i));
      json.Key("idName").String(db.prop_DeviceIDName(d, i));
      json.Key("versions").BeginArray();
      for (int32_t v = 1; v <= db.prop_NumDeviceVersions(d, i); ++v) {
        const FirmVersionPtr version = db.prop_DeviceVersion(d, i, v);
        if (!version) continue;
        const std::string name = db.prop_DeviceVersionName(d, i, v);
        WriteVersion(json, *version, &name);
        out.Pass();
      }
      json.EndArray();
      json.EndObject();
    }
    json.EndArray();
    json.Key("model").String(DeviceTypeName(db.prop_DeviceFolderType(d)));
    json.EndObject();
  }
  json.EndArray();
  json.Key("healthy").Int(healthy);
  json.Key("root").String(db.propRootPath());
  json.Key("unhealthy").Int(unhealthy);
  json.EndObject();
}

void ListText(const clsVersionDB& db, int32_t healthy, int32_t unhealthy, StdoutBlocks& out) {
  std::string& text = out.text();
  text += "Root: ";
  AppendShown(text, db.propRootPath());
  text += '\n';
  for (int32_t d = 1; d <= db.prop_NumDeviceFolders(); ++d) {
    text += DeviceTypeName(db.prop_DeviceFolderType(d));
    text += '\n';
    for (int32_t i = 1; i <= db.prop_NumDeviceIDs(d); ++i) {
      text += "  ";
      AppendShown(text, db.prop_DeviceIDCode(d, i));
      text += "  ";
      AppendShown(text, db.prop_DeviceIDName(d, i));
      text += '\n';
      for (int32_t v = 1; v <= db.prop_NumDeviceVersions(d, i); ++v) {
        const FirmVersionPtr version = db.prop_DeviceVersion(d, i, v);
        if (!version) continue;
        std::string name = db.prop_DeviceVersionName(d, i, v);
        name.resize(std::max<size_t>(name.size(), 14), ' ');
        text += "    ";
        AppendShown(text, name);
        text += ' ';
        AppendShown(text, version->prop_VersionDisplayName());
        text += "  ";
        AppendHealth(text, *version);
        text += '\n';
        out.Pass();
      }
    }
  }
  text += "Healthy versions: " + std::to_string(healthy) +
          ", unhealthy: " + std::to_string(unhealthy) + "\n";
}

int RunDbList(const CliArgs& args) {
  if (!args.positional.empty()) return UsageError(kDbList, "no arguments expected");
  clsVersionDB db;
  std::string message;
  if (!db.A_LoadDatabase(args.value("--root", GetAppFolder(AppFolderVersions)), message)) {
    return Fail(message);
  }
  int32_t unhealthy = 0;
  const int32_t healthy = db.A_GetNumHealthyVersions(unhealthy);
  StdoutBlocks out;
  if (args.has("--json")) {
    ListJson(db, healthy, unhealthy, out);
  } else {
    ListText(db, healthy, unhealthy, out);
  }
  return out.Finish(message) ? kExitOk : Fail(message);
}

int RunDbCheck(const CliArgs& args) {
  if (args.positional.size() != 1) return UsageError(kDbCheck, "expected one VERSIONDIR");
  const std::string folder = args.positional[0];
  clsFirmVersion version;
  version.A_LoadVersionFromPath(folder, ReleaseTypeOfFolder(folder));
  if (args.has("--json")) {
    StdoutBlocks out;
    JsonWriter json(out.text());
    WriteVersion(json, version, nullptr);
    std::string problem;
    if (!out.Finish(problem)) return Fail(problem);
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
    std::string health;
    AppendHealth(health, version);
    std::cout << "Health:          " << health << '\n';
  }
  return version.prop_IsHealthy() ? kExitOk : kExitFailure;
}

}  // namespace

const CliCommand& DbListCommand() {
  return kDbList;
}

const CliCommand& DbCheckCommand() {
  return kDbCheck;
}

std::string ReleaseTypeOfFolder(const std::string& folder) {
  std::string name = folder;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  int32_t image = 0;
  std::string releaseType;
  ParseVersionFolderName(BareName(name), image, releaseType);
  return releaseType;
}

}  // namespace qv::cli
