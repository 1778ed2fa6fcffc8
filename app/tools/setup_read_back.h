// A written setup.dat read back and compared with what was meant: a "[" ... "]" or a "|" typed
// into a value would otherwise cut the description silently when the file is next read.
#pragma once

#include <string>

#include "setup_dat.h"

namespace qv {

// "" when the file at path describes the same version as written; otherwise why not.
std::string ReadBackDifference(const clsSetupDat1& written, const std::string& path);

}  // namespace qv
