// qvtool db list and db check: the version database and one version folder, read and shown
// without Qt, so that the program runs them without loading the commands module.
#pragma once

#include <string>

#include "command_line.h"

namespace qv::cli {

const CliCommand& DbListCommand();
const CliCommand& DbCheckCommand();

// The release type a version folder's name gives; "" for a folder not named like a version.
std::string ReleaseTypeOfFolder(const std::string& folder);

}  // namespace qv::cli
