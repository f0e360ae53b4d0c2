/*
 * Designs the correction by measuring, filtering and measuring again. DesignEq builds a first
 * curve from the display it is given, then each pass convolves the main input with the curve so
 * far, plays it against the side-chain through a new effect instance, and hands the difference
 * still shown to the curve's Correct. A failure in any pass ends the design.
 */
#include "app/EqDesign.h"

#include "analysis/FirConvolution.h"
#include "app/Play.h"
#include "app/Report.h"

namespace app {

namespace {

const AcfEffect::Curve* DiffCurve(const AcfEffect::Display& display, const AcfModule& module,
                                  std::string* error) {
  const AcfEffect::Curve* diff = FindCurve(display, "diff");
  if (diff == nullptr || diff->hz.empty()) {
    *error = module.Path() + ": the effect's display lacks the \"diff\" curve";
    return nullptr;
  }
  return diff;
}

// The difference of the main input through eq against the side-chain, from a fresh instance
// with the same settings.
bool MeasureThroughEq(const EqMeasurement& m, const EqCurve& eq, AcfEffect::Display* display,
                      std::string* error) {
  // The filter is applied to the original main input in every pass, so eq must hold the whole
  // correction so far, not just the latest step.
  const std::vector<float> taps = eq.Impulse(m.sampleRate);
  Channels filtered;
  filtered.reserve(m.main->size());
  for (const std::vector<float>& channel : *m.main)
    filtered.push_back(analysis::ConvolveFir(channel, taps));
  AcfEffect effect(*m.module, m.pluginId);
  if (!effect.Valid() || effect.SetSampleRate(m.sampleRate) != ACF_OK) {
    *error = m.module->Path() + ": cannot create the effect to measure the EQ";
    return false;
  }
  if (!ApplySettings(effect, m.settings, error)) return false;
  // The rendered audio is not kept; the run only serves to fill the display read below.
  if (!Play(effect, filtered, m.sideChain, m.blockSize, nullptr, {}, error)) return false;
  if (!effect.GetDisplay(display)) {
    *error = m.module->Path() + ": the effect has no display";
    return false;
  }
  return true;
}

}  // namespace

bool DesignEq(const EqMeasurement& measurement, const AcfEffect::Display& display, EqCurve* eq,
              std::string* error) {
  const AcfEffect::Curve* diff = DiffCurve(display, *measurement.module, error);
  if (diff == nullptr) return false;
  *eq = EqCurve(diff->hz, diff->dB);
  // If the main input is 6 dB too loud the first curve has -6 dB; if 1 dB still remains after it,
  // the pass moves the gain to -7 dB.
  for (int pass = 0; pass < kEqCorrections; ++pass) {
    AcfEffect::Display after;
    if (!MeasureThroughEq(measurement, *eq, &after, error)) return false;
    const AcfEffect::Curve* remaining = DiffCurve(after, *measurement.module, error);
    if (remaining == nullptr) return false;
    eq->Correct(remaining->hz, remaining->dB, measurement.smoothingOctaves);
  }
  return true;
}

}  // namespace app
