// One complex spectrum bin: real part first, then imaginary part. Layout-compatible with
// double[2], so spectra can be handed to the FFT library without copying.
#pragma once

struct FftComplex {
  double re = 0.0;
  double im = 0.0;
};

static_assert(sizeof(FftComplex) == 2 * sizeof(double), "FftComplex must be two packed doubles");
