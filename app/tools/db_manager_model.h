// What the version database manager shows and does, free of widgets: the tree of models, ID
// codes and versions, the details of one version, and the import, delete and redirect actions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clock.h"
#include "prompts.h"

namespace qv {

class clsVersionDB;
class clsFirmVersion;

// Image keys of the tree and the setup-file rows.
inline constexpr const char* kImageFolderOpen = "FolderOpen";
inline constexpr const char* kImageFolderItem = "FolderItem";
inline constexpr const char* kImageVersion = "Version";
inline constexpr const char* kImageVersionX = "VersionX";
inline constexpr const char* kImageWarning = "Warning";
inline constexpr const char* kImageXFile = "XFile";
inline constexpr const char* kImageScript = "Script";
inline constexpr const char* kImageFile = "File";

struct DBTreeNode {
  std::string text;
  std::string image;
  bool bold = false;
  bool expanded = false;
  std::string tag;  // a version's folder path; "" for model and ID nodes
  std::vector<DBTreeNode> children;
};

// One node per model folder, under it one per ID code, under that the versions, greatest
// image number first.
std::vector<DBTreeNode> DatabaseTree(const clsVersionDB& db);
std::string ManagerCaption(const clsVersionDB& db);

struct DetailRow {
  std::string caption;
  std::string value;
  bool red = false;
};

struct SetupFileRow {
  std::string image;
  std::string name;
  std::string size;  // "" for a corrupt file
  std::string date;
  std::string imageTip;  // the corruption, shown over the icon
  bool red = false;
};

struct VersionDetails {
  int32_t deviceType = 0;
  std::string productTitle;
  std::vector<DetailRow> rows;
  std::vector<SetupFileRow> files;
};

VersionDetails DetailsOf(const clsFirmVersion& version);
// "XFile" for names containing ".x", "Script" for ".apf", else "File" (letter case ignored).
std::string SetupFileImage(const std::string& name);

// The version whose folder is path (the first in database order); none for an empty path or no
// match. The indexes (from 1) are set when one is found.
std::shared_ptr<clsFirmVersion> FindVersionByPath(const clsVersionDB& db, const std::string& path,
                                                  int32_t* folder = nullptr, int32_t* id = nullptr,
                                                  int32_t* version = nullptr);

// The folder a redirect chooser's path names: the text before its last separator.
std::string RedirectRoot(const std::string& chosenPath);

struct MessageBoxText {
  std::string text;
  std::string title;
  MsgIcon icon = MsgIcon::None;
};
// Imports an archive after a pause of 2000 ms that serves events; the box that tells the user
// how it went. With WebUpdatePublicKey set, the archive needs a valid signature beside it.
MessageBoxText ImportArchiveAfterPause(clsVersionDB& db, const std::string& archive, Clock& clock);
// Asks whether to delete the version of the node and deletes it on Yes. False when the tag names
// no version or the user says No.
bool DeleteVersionWithQuestion(clsVersionDB& db, const std::string& tag,
                               const std::string& nodeText, Prompts& prompts);

}  // namespace qv
