// The EQ of `duoscope analyze --eq-ir / --eq-csv`, made as a user would check it: the first
// curve undoes the difference; then the main input is played through the EQ and the effect
// again, and what difference remains is taken off the curve.
#pragma once

#include <string>
#include <vector>

#include "app/AudioFile.h"
#include "app/EqCurve.h"
#include "app/SettingOptions.h"
#include "host/AcfHost.h"

namespace app {

// What a run of the effect needs to measure the difference again.
struct EqMeasurement {
  const AcfModule* module = nullptr;
  uint32_t pluginId = 0;
  double sampleRate = 0.0;
  SettingChoices settings{};
  double smoothingOctaves = 1.0 / 3.0;  // the analysis's smoothing
  int blockSize = 512;
  const Channels* main = nullptr;
  const std::vector<float>* sideChain = nullptr;
};

// Passes of measuring and correcting after the first curve.
inline constexpr int kEqCorrections = 2;

// The EQ that undoes the display's difference curve, corrected kEqCorrections times. False with
// a one-line reason in *error when the effect cannot run or shows no difference curve.
bool DesignEq(const EqMeasurement& measurement, const AcfEffect::Display& display, EqCurve* eq,
              std::string* error);

}  // namespace app
