#include "utils/OctaveSmoothing.h"

#include <algorithm>
#include <cmath>

namespace utils {

namespace {

// Bin centres that miss a band edge by less than this (relative) count as inside, so that
// rounding does not decide edges that fall on a bin.
constexpr double kEdgeTolerance = 1e-12;

}  // namespace

void OctaveBandBins(int i, int n, double octaves, int& first, int& last) {
  const double half = std::exp2(0.5 * octaves);
  const double low = static_cast<double>(i) / half;
  const double high = static_cast<double>(i) * half;
  first = static_cast<int>(std::ceil(low * (1.0 - kEdgeTolerance)));
  last = static_cast<int>(std::floor(high * (1.0 + kEdgeTolerance)));
  first = std::clamp(std::min(first, i), 1, std::max(n - 1, 1));
  last = std::clamp(std::max(last, i), 1, std::max(n - 1, 1));
}

// The bands' edges only move up with i, so each band's sum comes from a window sliding over the
// powers. The sums are built without subtraction (a difference of two running totals would
// lose the quiet bins beside loud ones): the window is split at `mid`; the bins from mid up are
// a running sum, and for those below it scratch holds the sums from each bin up to mid - 1,
// made afresh from the running part whenever the window's start passes mid. Every power is
// added into scratch once per pass, so the whole costs O(n).
void SmoothOctaveAmplitudes(const WDL_TypedBuf<double>& amplitudes, double octaves,
                            WDL_TypedBuf<double>& scratch, WDL_TypedBuf<double>& out) {
  const int n = amplitudes.GetSize();
  out.Resize(n);
  if (n == 0) return;
  const double* a = amplitudes.Get();
  double* o = out.Get();
  if (octaves <= 0.0 || n < 2) {
    std::copy(a, a + n, o);
    return;
  }
  scratch.Resize(n);
  double* below = scratch.Get();
  const auto power = [a](int j) { return a[j] * a[j]; };

  o[0] = a[0];
  int lo = 1;
  int mid = 1;
  int hi = 0;
  double upper = 0.0;
  for (int i = 1; i < n; ++i) {
    int first = 0;
    int last = 0;
    OctaveBandBins(i, n, octaves, first, last);
    while (hi < last) upper += power(++hi);
    while (lo < first) {
      if (lo == mid) {
        below[hi] = power(hi);
        for (int j = hi - 1; j >= lo; --j) below[j] = power(j) + below[j + 1];
        mid = hi + 1;
        upper = 0.0;
      }
      ++lo;
    }
    const double sum = (lo < mid ? below[lo] : 0.0) + upper;
    o[i] = std::sqrt(sum / static_cast<double>(last - first + 1));
  }
}

}  // namespace utils
