/*
 * Shows firmware versions found on disk, either a whole database or a single folder, as text or
 * JSON. For a database, the reader hands over one ID folder at a time and a listing object appends
 * it to an output buffer that goes to stdout in blocks, so the whole result is never gathered
 * first. Its calls must come in the order begin, add, end, because the opening and closing JSON
 * brackets are written by different methods. Checking one folder loads a single version record and
 * shares the JSON and health writers with the listing. The exit code of a check follows the
 * version's health, while a listing succeeds even when it counts unhealthy versions.
 */
#include "db_listing.h"

#include <algorithm>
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

// Declared ahead because each command record below holds its handler, while the handler names its
// record when it reports a usage error.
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

// Appends to the caller's string, so the listing can write straight into its output buffer. The
// corruption message passes through AppendShown, the healthy text needs no such step.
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
  // Setup files are numbered from 1, so the last index equals the count: with 3 files the loop
  // asks for 1, 2 and 3.
  for (int32_t i = 1; i <= v.prop_NumSetupFiles(); ++i) {
    int32_t size = 0;
    // The lookup fills in a date as well; it is not part of the JSON.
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
  // Only the database listing has a name to give. The key has its place between "model" and "path"
  // to keep the name order.
  if (name) json.Key("name").String(*name);
  json.Key("path").String(v.prop_Path());
  json.Key("releaseType").String(v.prop_ReleaseType());
  json.EndObject();
}

// The listing as the database is read, one ID folder at a time; a model's heading comes with
// its first ID folder, so that a model whose folders hold no version is not shown.
class Listing {
 public:
  // Keeps a reference to root, so the caller's string must outlive the listing. The writer is
  // bound to the text of out_, which works because out_ is declared before writer_ and is
  // therefore constructed first.
  Listing(const std::string& root, bool json) : root_(root), json_(json), writer_(out_.text()) {}

  void Begin() {
    if (json_) {
      writer_.BeginObject();
      writer_.Key("devices").BeginArray();
    } else {
      out_.text() += "Root: ";
      AppendShown(out_.text(), root_);
      out_.text() += '\n';
    }
  }

  void Add(const clsVersionDB::DeviceFolderEntry& device, const clsVersionDB::IDEntry& id) {
    // A change of path starts a new model, so the ID folders of one model must arrive one after
    // another; otherwise its heading would appear again.
    if (device.path != devicePath_) beginDevice(device);
    if (json_) {
      addJson(id);
    } else {
      addText(id);
    }
  }

  // Writes the totals and whatever is left; false with the reason when stdout failed.
  bool End(std::string& problem) {
    if (json_) {
      // The last model is still open here, since the others were closed by the start of their
      // successor.
      endDevice();
      writer_.EndArray();
      writer_.Key("healthy").Int(healthy_);
      writer_.Key("root").String(root_);
      writer_.Key("unhealthy").Int(unhealthy_);
      writer_.EndObject();
    } else {
      out_.text() += "Healthy versions: " + std::to_string(healthy_) +
                     ", unhealthy: " + std::to_string(unhealthy_) + "\n";
    }
    return out_.Finish(problem);
  }

 private:
  void beginDevice(const clsVersionDB::DeviceFolderEntry& device) {
    // Must run before devicePath_ and model_ change, because closing the previous model's object
    // still writes its name.
    endDevice();
    devicePath_ = device.path;
    model_ = DeviceTypeName(device.deviceType);
    if (json_) {
      writer_.BeginObject();
      writer_.Key("deviceType").Int(device.deviceType);
      writer_.Key("ids").BeginArray();
    } else {
      out_.text() += model_;
      out_.text() += '\n';
    }
  }

  void endDevice() {
    // With no path yet there is no open object to close. This covers both the first model and a
    // database without versions, whose "devices" array stays empty.
    if (!json_ || devicePath_.empty()) return;
    writer_.EndArray();
    // Written after the "ids" array because the keys are in name order, which is why model_ is
    // kept until the model ends.
    writer_.Key("model").String(model_);
    writer_.EndObject();
  }

  void count(const clsVersionDB::VersionEntry& entry) {
    // The conditional yields one of the two counters itself, not a copy, so the increment changes
    // the member.
    ++(clsVersionDB::IsHealthy(entry) ? healthy_ : unhealthy_);
  }

  void addJson(const clsVersionDB::IDEntry& id) {
    writer_.BeginObject();
    writer_.Key("idCode").String(id.idCode);
    writer_.Key("idName").String(id.idDisplayName);
    writer_.Key("versions").BeginArray();
    for (const auto& entry : id.versions) {
      count(entry);
      const std::string name = clsVersionDB::VersionName(entry);
      WriteVersion(writer_, *entry.version, &name);
      // Called after each complete version, so that output can leave in blocks while the database
      // is still being read.
      out_.Pass();
    }
    writer_.EndArray();
    writer_.EndObject();
  }

  void addText(const clsVersionDB::IDEntry& id) {
    std::string& text = out_.text();
    text += "  ";
    AppendShown(text, id.idCode);
    text += "  ";
    AppendShown(text, id.idDisplayName);
    text += '\n';
    for (const auto& entry : id.versions) {
      count(entry);
      std::string name = clsVersionDB::VersionName(entry);
      // Pads short names to 14 bytes to line up the next column: a name of 9 gets 5 spaces, and
      // one of 20 is kept whole because max picks its own length.
      name.resize(std::max<size_t>(name.size(), 14), ' ');
      text += "    ";
      AppendShown(text, name);
      text += ' ';
      AppendShown(text, entry.version->prop_VersionDisplayName());
      text += "  ";
      AppendHealth(text, *entry.version);
      text += '\n';
      out_.Pass();
    }
  }

  const std::string& root_;
  const bool json_;
  StdoutBlocks out_;
  JsonWriter writer_;
  std::string devicePath_;  // of the model being written
  std::string model_;
  int32_t healthy_ = 0;
  int32_t unhealthy_ = 0;
};

int RunDbList(const CliArgs& args) {
  if (!args.positional.empty()) return UsageError(kDbList, "no arguments expected");
  const std::string root = args.value("--root", GetAppFolder(AppFolderVersions));
  Listing listing(root, args.has("--json"));
  // The heading stays in the buffer until the first versions fill a block: a root that cannot be
  // read gives its message alone.
  listing.Begin();
  std::string message;
  if (!clsVersionDB::A_ReadDatabase(
          root, message,
          [&listing](const clsVersionDB::DeviceFolderEntry& device, clsVersionDB::IDEntry& id) {
            listing.Add(device, id);
          })) {
    // End is not called on this path, so neither totals nor closing brackets follow a failed read.
    return Fail(message);
  }
  return listing.End(message) ? kExitOk : Fail(message);
}

int RunDbCheck(const CliArgs& args) {
  if (args.positional.size() != 1) return UsageError(kDbCheck, "expected one VERSIONDIR");
  const std::string folder = args.positional[0];
  clsFirmVersion version;
  // The result of the load is not tested: a folder that fails to load is still reported, and its
  // health decides the exit code at the end.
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
      // Only the text is used here; an empty one is printed as "ok".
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
  // Works on a copy without trailing slashes, so that BareName gets "a/b" for "a/b//". The size
  // test leaves a lone "/" as it is and keeps back() off an empty string.
  std::string name = folder;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  int32_t image = 0;
  std::string releaseType;
  ParseVersionFolderName(BareName(name), image, releaseType);
  return releaseType;
}

}  // namespace qv::cli
