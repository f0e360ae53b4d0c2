#include "analysis/Windows.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace analysis {

namespace {

double HanningSample(int i, int n) {
  return (1.0 - std::cos(2.0 * std::numbers::pi * i / (n - 1))) * 0.5;
}

// Overlap-add constant of a window given sample by sample. sum[i] is the sum over the offsets
// 0, hop, 2 hop, ... < n of window[(offset + i) mod n]; it is computed twice (once for the mean,
// once for the deviation test) instead of being stored, so no temporary buffer is needed.
template <typename SampleAt>
double OverlapAddConstant(int n, int overlapping, SampleAt sampleAt) {
  if (n <= 0) return -1.0;
  const int ov = std::max(overlapping, 1);
  const int hop = std::max(static_cast<int>(static_cast<double>(n) / ov), 1);
  auto sumAt = [&](int i) {
    double sum = 0.0;
    for (int offset = 0; offset < n; offset += hop) sum += sampleAt((offset + i) % n);
    return sum;
  };
  double total = 0.0;
  for (int i = 0; i < n; i++) total += sumAt(i);
  const double mean = total / n;
  for (int i = 0; i < n; i++) {
    if (std::abs(sumAt(i) - mean) > 0.001) return -1.0;
  }
  return mean;
}

}  // namespace

void MakeHanningWindow(int n, WDL_TypedBuf<double>& window) {
  window.Resize(n);
  if (n == 1) {
    window[0] = 1.0;
    return;
  }
  for (int i = 0; i < n; i++) window[i] = HanningSample(i, n);
}

void MakeHanningPowWindow(int n, WDL_TypedBuf<double>& window, double power) {
  MakeHanningWindow(n, window);
  for (double& w : window) w = std::pow(w, power);
}

void MakeConstantWindow(int n, WDL_TypedBuf<double>& window, double value) {
  window.Resize(n);
  for (double& w : window) w = value;
}

double ComputeOverlapAddConstant(const WDL_TypedBuf<double>& window, int overlapping) {
  return OverlapAddConstant(window.GetSize(), overlapping, [&](int i) { return window[i]; });
}

void NormalizeOverlapAdd(WDL_TypedBuf<double>& window, int overlapping) {
  const double constant = ComputeOverlapAddConstant(window, overlapping);
  if (constant > 0.0) DivideValues(window, constant);
}

void DivideValues(WDL_TypedBuf<double>& window, double x) {
  for (double& w : window) w /= x;
}

void MakeWindows(int n, int overlapping, int analysisMode, int synthesisMode,
                 WDL_TypedBuf<double>& analysisWindow, WDL_TypedBuf<double>& synthesisWindow) {
  double power = 1.0;
  bool small = overlapping < 2;
  if (analysisMode == WindowHanningOverlap || synthesisMode == WindowHanningOverlap) {
    if (analysisMode == WindowHanningOverlap) analysisMode = WindowHanning;
    if (synthesisMode == WindowHanningOverlap) synthesisMode = WindowHanning;
    if (!small) power = overlapping * 0.25;
  }

  if (analysisMode == WindowHanning)
    MakeHanningPowWindow(n, analysisWindow, power);
  else
    MakeConstantWindow(n, analysisWindow, 1.0);

  if (synthesisMode == WindowHanning) {
    MakeHanningPowWindow(n, synthesisWindow, power);
    if (analysisMode == WindowRectangular) {
      NormalizeOverlapAdd(synthesisWindow, overlapping);
    } else if (analysisMode == WindowHanning && !small) {
      // The frame goes through both windows, so the overlap-add sum that matters is that of
      // Hanning^(2 power), evaluated without building it.
      const int len = analysisWindow.GetSize();
      const double constant = OverlapAddConstant(len, overlapping, [&](int i) {
        const double w = len == 1 ? 1.0 : HanningSample(i, len);
        return std::pow(w, 2.0 * power);
      });
      if (constant > 0.0) DivideValues(synthesisWindow, constant);
    }
  } else {
    MakeConstantWindow(n, synthesisWindow, 1.0);
    if (analysisMode == WindowHanning && synthesisMode == WindowRectangular)
      NormalizeOverlapAdd(analysisWindow, overlapping);
    else if (analysisMode == WindowRectangular && synthesisMode == WindowRectangular)
      NormalizeOverlapAdd(synthesisWindow, overlapping);
  }
}

}  // namespace analysis
