// The values the version builder derives from file names and the device type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

enum class SetupFileKind { Application, Script, File };

// "Application" for names containing ".x", "Script" for ".apf", else "File" (letter case ignored).
SetupFileKind KindOfSetupFile(const std::string& name);
// The digits application file names of the type begin with ("3310"); "" for an unknown type.
std::string ModelNumber(int32_t deviceType);
// The letter before ".x" as its alphabet position from 0 ('A' 0, 'B' 1), as text; "" when the
// name has no character before ".x".
std::string DefaultProgramNumber(const std::string& fileName);
// The title a new application row gets for its program number; " " when there is none.
std::string DefaultAppTitle(int32_t deviceType, const std::string& programNumber);
// The version display of a set of application file names: '3310R102A.X' gives '1.02A'; the
// parts sorted by their last letter and joined with spaces. "" when no name gives a part.
std::string VersionDisplayFromFiles(const std::vector<std::string>& appFileNames);
// The ID display name of an ID code of the type; "" for an ID code without one.
std::string DefaultIDName(int32_t deviceType, const std::string& idCode);
// The finalization statements a model's upgrade needs, each line ended by CR LF. False for a
// type that has none to offer (text then stays as it was).
bool DefaultFinalization(int32_t deviceType, std::string& text);
// Why a typed name cannot be taken (what names the entry, e.g. "release type"): the first
// character that would break an archive name, a path or a line of setup.dat ("_", "/", "\",
// control characters), named in the message. "" when the name is fine.
std::string NameRefusal(const std::string& what, const std::string& name);
// Line ends as the system's text files have them: every LF, bare or not, becomes CR LF.
std::string WithCrLf(const std::string& text);

}  // namespace qv
