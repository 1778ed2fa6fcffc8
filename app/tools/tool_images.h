// The pictures of the authoring tools: their own drawings, else the program's artwork.
#pragma once

#include <QIcon>
#include <string>

namespace qv {

// "FolderOpen", "FolderItem", "Version", "VersionX", "Warning", "XFile", "Script", "File".
QIcon ToolImage(const std::string& key);

}  // namespace qv
