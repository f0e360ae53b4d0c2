// Fractional-octave smoothing of magnitude spectra whose bins are evenly spaced (bin i at
// i * rate / N Hz): each bin's power averaged over a band of a given width in octaves, centred
// on the bin in log frequency. Any thread; stateless.
#pragma once

#include "framework/base/WDL_TypedBuf.h"

namespace utils {

// The bins whose centre lies in bin i's band of the given width, [i * 2^(-w/2), i * 2^(w/2)]
// in bins: first and last (inclusive), within [1, n - 1] and always holding i itself. For
// 1 <= i < n.
void OctaveBandBins(int i, int n, double octaves, int& first, int& last);

// out[i] := the root of the mean of amplitudes[j]^2 over bin i's band (OctaveBandBins); out[0]
// (DC) := amplitudes[0]. octaves <= 0 copies. scratch is working memory (n values). O(n).
void SmoothOctaveAmplitudes(const WDL_TypedBuf<double>& amplitudes, double octaves,
                            WDL_TypedBuf<double>& scratch, WDL_TypedBuf<double>& out);

}  // namespace utils
