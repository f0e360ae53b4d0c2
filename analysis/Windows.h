// Analysis and synthesis windows of the STFT engine and the restart fade: Hanning and constant
// windows, overlap-add constants and the pairing of analysis and synthesis windows by mode.
// Any thread; stateless. Building a window allocates only when the buffer lacks capacity.
#pragma once

#include "framework/base/WDL_TypedBuf.h"

namespace analysis {

// Window modes, per channel and per window. Any other value builds a rectangular window but
// takes no part in the normalisation rules of MakeWindows.
inline constexpr int WindowRectangular = 0;
inline constexpr int WindowHanning = 1;
// Hanning, with an exponent that follows the overlap factor (overlapping / 4).
inline constexpr int WindowHanningOverlap = 2;

// Symmetric Hanning window: w[i] = (1 - cos(2 pi i / (n - 1))) / 2, so w[0] = w[n - 1] = 0.
// A one-sample window is 1.0.
void MakeHanningWindow(int n, WDL_TypedBuf<double>& window);
// Hanning window with every sample raised to power.
void MakeHanningPowWindow(int n, WDL_TypedBuf<double>& window, double power);
void MakeConstantWindow(int n, WDL_TypedBuf<double>& window, double value);

// The value that copies of the window shifted by hop = n / overlapping sum to, or -1 when the
// sum varies by more than 0.001 around its mean. Overlap factors below 1 count as 1; a hop
// below one sample counts as one sample.
double ComputeOverlapAddConstant(const WDL_TypedBuf<double>& window, int overlapping);
// Divides the window by its overlap-add constant. When the sum is not constant (-1) the window
// is left as it is.
void NormalizeOverlapAdd(WDL_TypedBuf<double>& window, int overlapping);
void DivideValues(WDL_TypedBuf<double>& window, double x);

// Builds both windows of n samples from the two modes. Hanning windows share one exponent:
// overlapping / 4 when either mode is WindowHanningOverlap and overlapping >= 2, else 1.
// Normalisation:
// - Hanning synthesis after a rectangular analysis: synthesis divided by its own constant;
// - Hanning synthesis after a Hanning analysis with overlapping >= 2: synthesis divided by the
//   constant of Hanning raised to twice the exponent (the product of the two windows);
// - rectangular synthesis after a Hanning analysis: analysis divided by its own constant;
// - both rectangular: synthesis divided by its own constant.
// A constant of -1 (not constant) leaves the window it would divide as it is. Nothing here
// allocates once both windows hold n samples of capacity.
void MakeWindows(int n, int overlapping, int analysisMode, int synthesisMode,
                 WDL_TypedBuf<double>& analysisWindow, WDL_TypedBuf<double>& synthesisWindow);

}  // namespace analysis
