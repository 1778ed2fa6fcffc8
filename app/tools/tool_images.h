// The pictures of the authoring tools: their own drawings, else the program's artwork.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <cstdint>
#include <string>

namespace qv {

// "FolderOpen", "FolderItem", "Version", "VersionX", "Warning", "XFile", "Script", "File".
QIcon ToolImage(const std::string& key);
// The device type's product picture, transparent variant; "Unknown" for any other type; a null
// pixmap when neither is there.
QPixmap TransparentProductPicture(int32_t deviceType);

}  // namespace qv
