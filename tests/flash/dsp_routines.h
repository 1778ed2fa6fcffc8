// The QvDsp1 routines the flash code decodes with, bound from the built library.
#pragma once

#include <gtest/gtest.h>

#include "qvdsp1_binding.h"

namespace qv::test {

inline const QvDsp1Routines& Dsp() {
  std::string error;
  const QvDsp1Routines* routines = QvDsp1Binding::Default().Bind(error);
  if (!routines) ADD_FAILURE() << error;
  static const QvDsp1Routines none{};
  return routines ? *routines : none;
}

}  // namespace qv::test
