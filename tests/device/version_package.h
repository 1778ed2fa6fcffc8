// A firmware version folder built from a few files, loaded as a version record.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "firm_version.h"

namespace qv::test {

struct PackageApp {
  int32_t number;
  std::string title;
  std::string name;
};

struct PackageScript {
  std::string name;
  int32_t fileId;  // type in the upper 16 bits, number in the lower
};

struct PackageContents {
  int32_t deviceType = 1;
  int32_t image = 103;
  std::string release;
  std::string display = "1.03A";
  std::vector<PackageApp> apps;
  std::vector<PackageScript> scripts;
  std::string finalization;
  int32_t bootRecords = 4;  // data records of the boot file (plus its termination record)
  std::map<std::string, std::string> fileTexts;  // by file name: written instead of the usual
};

// The package of a QV-3310 release 103: a boot file, two application files, a script.
PackageContents TypicalPackage(int32_t deviceType = 1);
// Writes the folder's files and setup.dat and loads them; fails the test when loading fails.
std::shared_ptr<clsFirmVersion> MakeVersion(const std::string& folder,
                                            const PackageContents& contents);
// Lines of Tek-hex data records and a termination record, each ended by CR LF.
std::string TekHexProgram(int records, uint32_t address);

}  // namespace qv::test
