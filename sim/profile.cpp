/*
 * Holds the model table and looks it up by enum value or by name.
 */
#include "profile.h"

#include "text.h"

namespace qv::sim {

namespace {

// Rows are filled by position, so they must follow ModelProfile's field order; swapping two of the
// neighbouring flags or delays would still compile.
const ModelProfile kProfiles[] = {
    {Model::QV3310,
     "QV-3310",
     "QV-3310 Software Version",
     "3310",
     {19, 20, 21, 22, 23, 25},
     "ABL1",
     true,
     true,
     false,
     400,
     1500,
     500},
    {Model::QV4480,
     "QV-4480",
     "QV-4480 Software Version",
     "4480",
     {19, 20, 21, 22, 23, 25},
     "ABL1",
     true,
     true,
     false,
     400,
     1500,
     500},
    {Model::QV3360,
     "QV-3360",
     "QV-3360 Software Version",
     "3360",
     {21, 22, 23, 24, 25, 27},
     "ABL1",
     false,
     false,
     true,
     400,
     1500,
     500},
};

}  // namespace

const ModelProfile& ProfileFor(Model model) {
  for (const auto& profile : kProfiles) {
    if (profile.model == model) return profile;
  }
  // A value outside the enum gets the first row, so the reference is valid for any input.
  return kProfiles[0];
}

bool ModelFromName(const std::string& name, Model& model) {
  const std::string wanted = ToUpperAscii(name);
  for (const auto& profile : kProfiles) {
    if (wanted == profile.name || wanted == profile.modelNumber) {
      model = profile.model;
      return true;
    }
  }
  // On failure the caller's model keeps its earlier value.
  return false;
}

}  // namespace qv::sim
