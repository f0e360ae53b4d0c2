// Statistics and zero tests on sample buffers and spectra.
// Any thread; stateless. ComputeAvg belongs to the engine's toolbox, unused by today's analysis.
#pragma once

#include "framework/base/WDL_TypedBuf.h"
#include "utils/FftComplex.h"

namespace utils {

// Mean of n values; 0 when n <= 0.
double ComputeAvg(const double* values, int n);
// Mean of the absolute values; 0 for an empty buffer.
double ComputeAbsAvg(const WDL_TypedBuf<double>& buf);
// True when the buffer is empty or no sample has a magnitude above 1e-16.
bool IsAllZero(const WDL_TypedBuf<double>& buf);
bool IsAllZero(const double* values, int n);
// True when no bin has a real or imaginary part of magnitude above 1e-16.
bool IsAllZeroComplex(const WDL_TypedBuf<FftComplex>& buf);

}  // namespace utils
