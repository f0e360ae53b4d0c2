// FIR filtering of whole signals offline: a signal through a filter's taps, by fast convolution.
// Any thread; allocates.
#pragma once

#include <vector>

namespace analysis {

// signal through taps, as long as signal (the filter's tail past its end is left out).
// Overlap-add with transforms of at least twice the taps' length (up to FftMaxLength: longer
// filters are refused, giving an empty result).
std::vector<float> ConvolveFir(const std::vector<float>& signal, const std::vector<float>& taps);

}  // namespace analysis
