/*
 * Parses dotted version texts into three numbers and compares them by number, not as text.
 */
#include "version_number.h"

#include "number.h"
#include "text.h"

#ifndef QV_VERSION_STRING
#error "QV_VERSION_STRING must be defined by the build"
#endif

namespace qv {

bool ParseVersion(const std::string& text, VersionNumber& version) {
  // Reset first, so pieces the text lacks stay 0; pieces after the third are ignored.
  version = {};
  if (text.empty()) return false;
  const auto pieces = Split(text, ".");
  version.Major = LeadingInt32(pieces[0]);
  if (pieces.size() > 1) version.Minor = LeadingInt32(pieces[1]);
  if (pieces.size() > 2) version.Revision = LeadingInt32(pieces[2]);
  return true;
}

int CompareVersions(const VersionNumber& a, const VersionNumber& b) {
  // The first differing field decides: 1.10.0 is newer than 1.9.5.
  for (auto field : {&VersionNumber::Major, &VersionNumber::Minor, &VersionNumber::Revision}) {
    if (a.*field != b.*field) return a.*field > b.*field ? 1 : -1;
  }
  return 0;
}

std::string ProgramVersionString() {
  return QV_VERSION_STRING;
}

}  // namespace qv
