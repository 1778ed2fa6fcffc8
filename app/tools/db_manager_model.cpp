/*
 * Turns the version database into plain values that a window can show, and carries out the import
 * and delete actions. The tree walks folders, ID codes and versions and stores each version's
 * folder path as its node's tag. A delete takes that tag back and looks up the database indexes
 * again, so the tree does not have to hold them. An import checks the archive's signature before
 * the database is given the file.
 */
#include "db_manager_model.h"

#include "app_state.h"
#include "builder_rules.h"
#include "device_types.h"
#include "error_log.h"
#include "signed_files.h"
#include "version_db.h"

namespace qv {
namespace {

// The busy pointer shows this long before an import begins, so the user sees it start.
constexpr uint32_t kImportPauseMs = 2000;

std::string VersionNodeText(const clsFirmVersion& v) {
  return "Release " + std::to_string(v.prop_ImageNumber()) + " " + v.prop_ReleaseType() + " (" +
         v.prop_VersionDisplayName() + ")";
}

std::string VersionImage(const clsFirmVersion& v) {
  // Poor health outranks the release type: an unhealthy version shows the warning image whatever
  // its type.
  if (!v.prop_IsHealthy()) return kImageWarning;
  return v.prop_ReleaseType().empty() ? kImageVersion : kImageVersionX;
}

}  // namespace

std::vector<DBTreeNode> DatabaseTree(const clsVersionDB& db) {
  std::vector<DBTreeNode> tree;
  // Folders, IDs, versions and setup files are all counted from 1 in the database's interface, so
  // the loops include the count itself.
  for (int32_t f = 1; f <= db.prop_NumDeviceFolders(); ++f) {
    const int32_t type = db.prop_DeviceFolderType(f);
    DBTreeNode model{DeviceTypeName(type), kImageFolderOpen, true, true, "", {}};
    for (int32_t i = 1; i <= db.prop_NumDeviceIDs(f); ++i) {
      DBTreeNode id{db.prop_DeviceIDName(f, i), kImageFolderItem, false, true, "", {}};
      // Versions are searched by type and ID code, not by folder index. An ID code without a match
      // still gets its node, with no children.
      for (const auto& v :
           db.A_GetCompatibleVersionsBySearch(type, db.prop_DeviceIDCode(f, i), false, true)) {
        id.children.push_back(
            {VersionNodeText(*v), VersionImage(*v), false, false, v->prop_Path(), {}});
      }
      model.children.push_back(std::move(id));
    }
    tree.push_back(std::move(model));
  }
  return tree;
}

std::string ManagerCaption(const clsVersionDB& db) {
  const std::string root = db.propRootPath();
  return "Firmware Database Manager  (" + (root.empty() ? "DATABASE NOT LOADED" : root) + ")";
}

std::string SetupFileImage(const std::string& name) {
  switch (KindOfSetupFile(name)) {
    case SetupFileKind::Application:
      return kImageXFile;
    case SetupFileKind::Script:
      return kImageScript;
    case SetupFileKind::File:
      break;
  }
  return kImageFile;
}

VersionDetails DetailsOf(const clsFirmVersion& v) {
  VersionDetails d;
  d.deviceType = v.prop_DeviceType();
  d.productTitle = DeviceTypeDescription(v.prop_DeviceType()) + " Firmware";
  // A third value sets a row's red flag. Only the health row has one, so the other captions stay
  // in the normal colour.
  d.rows = {
      {"Device Type:", DeviceTypeName(v.prop_DeviceType())},
      {"Compatible With:", v.prop_IDDisplayName() + " (ID=" + v.prop_IDCode() + ")"},
      {"Contains Firmware Version(s):", v.prop_VersionDisplayName()},
      {"Release Type:", v.prop_ReleaseType().empty() ? "Full Production" : v.prop_ReleaseType()},
      {"Health Status:", v.prop_IsHealthy() ? "Healthy" : v.prop_CorruptionMessage(),
       !v.prop_IsHealthy()},
      {"Path:", v.prop_Path()},
      {"Notes:", v.prop_Notes()},
  };
  for (int32_t i = 1; i <= v.prop_NumSetupFiles(); ++i) {
    int32_t size = 0;
    clsFirmVersion::FileTime date;
    const std::string name = v.A_GetSetupFileInfo(i, size, date);
    std::string corruption;
    // A warning row needs both the corrupt result and a text for it. The text then appears in the
    // name and as the icon's tip, while size and date stay empty.
    if (v.A_IsSetupFileCorrupt(i, corruption) && !corruption.empty()) {
      d.files.push_back({kImageWarning, name + " (" + corruption + ")", "", "", corruption, true});
    } else {
      d.files.push_back({SetupFileImage(name), name, std::to_string(size) + " bytes",
                         LogDateText(date), "", false});
    }
  }
  return d;
}

std::shared_ptr<clsFirmVersion> FindVersionByPath(const clsVersionDB& db, const std::string& path,
                                                  int32_t* folder, int32_t* id, int32_t* version) {
  // Model and ID nodes carry an empty tag, so a lookup for them ends here without a search.
  if (path.empty()) return nullptr;
  for (int32_t f = 1; f <= db.prop_NumDeviceFolders(); ++f) {
    for (int32_t i = 1; i <= db.prop_NumDeviceIDs(f); ++i) {
      for (int32_t n = 1; n <= db.prop_NumDeviceVersions(f, i); ++n) {
        auto v = db.prop_DeviceVersion(f, i, n);
        // The indexes are written only on a match, so the caller's values survive a failed search.
        if (!v || v->prop_Path() != path) continue;
        if (folder) *folder = f;
        if (id) *id = i;
        if (version) *version = n;
        return v;
      }
    }
  }
  return nullptr;
}

std::string RedirectRoot(const std::string& chosenPath) {
  // Both kinds of separator count: "/data/versions/a.txt" gives "/data/versions", and a text
  // without a separator comes back whole.
  const size_t pos = chosenPath.find_last_of("/\\");
  return pos == std::string::npos ? chosenPath : chosenPath.substr(0, pos);
}

MessageBoxText ImportArchiveAfterPause(clsVersionDB& db, const std::string& archive, Clock& clock) {
  clock.serveFor(kImportPauseMs, nullptr);
  // The setting is read again for each import, so a changed key applies to the next one. The check
  // runs after the pause, directly before the import.
  const MinisignVerdict signature =
      CheckSignedFile(ReadTrustedKeys(TheAppState().WebUpdatePublicKey), archive);
  std::string failure = signature.problem;
  // The && keeps an archive with a refused signature away from the database; failure then still
  // holds the signature's problem for the message below.
  if (signature.valid && db.A_ImportVersionFromFile(archive, failure)) {
    return {"Version Imported Successfully!", "File Imported", MsgIcon::None};
  }
  return {"File Import Failed: " + failure, "Import Failed", MsgIcon::Error};
}

bool DeleteVersionWithQuestion(clsVersionDB& db, const std::string& tag,
                               const std::string& nodeText, Prompts& prompts) {
  int32_t folder = 0, id = 0, version = 0;
  // The lookup comes before the question, so a tag that matches no version returns false without
  // asking the user.
  if (!FindVersionByPath(db, tag, &folder, &id, &version)) return false;
  if (prompts.MsgBox("Are you sure you want to permanently delete " + nodeText + " ?",
                     MsgButtons::YesNo, MsgIcon::None,
                     "Confirm Firmware Delete") != MsgAnswer::Yes) {
    return false;
  }
  db.A_DeleteFirmware(folder, id, version);
  return true;
}

}  // namespace qv
