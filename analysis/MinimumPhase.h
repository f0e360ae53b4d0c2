// Minimum-phase FIR filters designed from a magnitude response: the filter of that magnitude
// whose energy comes as early as any filter's can. Offline, any thread; allocates.
#pragma once

#include <vector>

namespace analysis {

// The impulse response, at most maxTaps long, whose magnitude is 10^(gainDb[k] / 20) at bin k of
// a transform of length 2 (gainDb.size() - 1), bins 0 (DC) to half the rate; that length must
// be a power of two of at most FftMaxLength. Made by the real cepstrum: the log magnitude's
// cepstrum folded onto positive times, exponentiated back. A tail cut at maxTaps is faded out
// over its last eighth; trailing samples below 1e-9 are left out, so a flat response gives one
// sample. Empty for a length that is not such a power of two, or maxTaps < 1.
std::vector<double> MinimumPhaseImpulse(const std::vector<double>& gainDb, int maxTaps);

}  // namespace analysis
