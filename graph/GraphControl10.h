// Editor control that shows the spectra: curves over a warped logarithmic frequency axis and a
// level axis. This is its data side: curves, axes, value-to-pixel mapping, spectrum hand-off.
// Threads: each group below says which; readers off the audio thread hold the effect mutex.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/WDL_TypedBuf.h"
#include "framework/gui/IControl.h"
#include "framework/vector/LICE_MemBitmap.h"
#include "graph/GraphAxis.h"
#include "graph/GraphCurve4.h"
#include "graph/GraphScene.h"
#include "utils/Decimation.h"

struct NVGcontext;

namespace graph {

class GraphControl10 : public IControl {
 public:
  // numCurves curves of numValues points each; fontPath is the font file for all text.
  GraphControl10(IPlugBase* plug, const IRECT& rect, int paramIdx, int numCurves, int numValues,
                 const char* fontPath);
  ~GraphControl10() override;

  // The graph renders into its own image, not through the editor's bitmap layer: the bitmap
  // drawing does nothing and the graph is never dirty for it.
  bool Draw() override { return true; }
  bool IsDirty() override { return false; }

  // ---- The GL side. User-interface thread, the editor's GL context current, the editor's
  // mutex held; the effect mutex is taken only to copy the scene.
  // render false: the image of the last render, or none before the first. render true:
  // renders first when anything changed (creating the vector context, its font and the image
  // on first use), then returns the image; none when GL or the vector layer is unavailable.
  LICE_GL_SysBitmap* GLDraw(bool render) override;
  // Frees the vector context and the image (the editor discards its GL context); the next
  // GLDraw(true) makes them anew and renders.
  void GLReset() override;
  // ---- The memory side, for an editor that composes without OpenGL. User-interface thread,
  // the editor's mutex held; the effect mutex is taken only to copy the scene.
  // Draws the scene at the graph's place in picture, as GLDraw's image would show it, when
  // anything changed since it last drew there (or with force), and says where.
  IRECT DrawInMemory(const LICE_WrapperBitmap& picture, bool force) override;
  long GetMemoryRenderCount() const { return memoryRenderCount; }
  // The font file for all text; takes effect when the vector context is next made (the first
  // render, or the first after GLReset).
  void SetFontPath(const char* path) { fontPath = path != nullptr ? path : ""; }
  // Called before each render, without the effect mutex, so that the points are current
  // (the effect computes them when read).
  void SetPointsRefresher(std::function<void()> refresher) { refreshPoints = std::move(refresher); }
  // Renders done so far: a render happens only when something changed.
  long GetRenderCount() const { return renderCount; }
  // Everything a render draws, as of now. Effect mutex held by the caller (or no audio yet).
  void CopyScene(GraphScene& out) const;

  // Width and height of the control's rectangle.
  void GetSize(int& width, int& height) const;
  // Width and height cut to multiples of 4; the image follows before the next render.
  void Resize(int width, int height);

  // ---- Per-curve style; an index outside the curves is ignored. Constructor thread.
  void SetCurveDescription(int curve, const char* text, const std::array<int, 4>& color);
  void SetCurveColor(int curve, int red, int green, int blue);
  void SetCurveAlpha(int curve, double alpha);
  void SetCurveLineWidth(int curve, double width);
  void SetCurveFill(int curve, bool fill, double originY);
  void SetCurveFillAlpha(int curve, double alpha);
  void SetCurveYScale(int curve, bool dB, double minY, double maxY);
  void SetCurveSingleValueH(int curve, bool flag);

  // ---- Whole-graph style. Constructor thread. Colours: red, green, blue, alpha, 0 to 255.
  void SetBackgroundColor(int red, int green, int blue, int alpha);
  // Turns on the line along the bottom edge.
  void SetSeparatorY0(double width, const std::array<int, 4>& color);
  void SetYScaleFactor(double factor);

  // ---- Axes. Constructor thread, or the effect's reset with the effect mutex held.
  // Frequency bounds in Hz of the horizontal axis; set before AddHAxis.
  void SetXScale(double xMin, double xMax);
  // Horizontal axis from count {value in Hz, label} entries, placed at value / xMax.
  void AddHAxis(const AxisTextEntry* entries, int count, const std::array<int, 4>& lineColor,
                const std::array<int, 4>& labelColor, double labelYFactor, double fontScale);
  void RemoveHAxis();
  // Vertical axis from count {value, label} entries, placed on curve 0's value scale
  // (-40 to 40 when there is no curve).
  void AddVAxis(const AxisTextEntry* entries, int count, const std::array<int, 4>& lineColor,
                const std::array<int, 4>& labelColor, double offsetY, double offsetX,
                double fontScale);

  // Pixel height of v on the curve's scale for a graph of the given height, not clamped;
  // kUndefinedValue stays undefined. Any thread.
  double ConvertY(const GraphCurve4& curve, double v, double height) const;
  // What a stored point stands for, the inverses of the placement: the frequency the axis puts
  // at x pixels, and the value a curve's point at y pixels shows, in the curve's units (dB for
  // a dB curve). Effect mutex held.
  double FrequencyAtX(double x) const;
  double ValueAtY(const GraphCurve4& curve, double y) const;

  // ---- Point writes. Audio thread, or a reader off it.
  // Stores pointValue at position t (0.0 to 1.0) of the curve, x = t * width. Takes the effect
  // mutex.
  void SetCurveValuePoint(int curve, double t, double pointValue);
  // pointValue at the first point, for a single-value curve. Takes the effect mutex.
  void SetCurveSingleValue(int curve, double pointValue);
  // Hands over a spectrum of evenly spaced bins (bin k at k * sampleRate / bufferSize Hz):
  // resampled onto the logarithmic axis, reduced by decimFactor keeping the peak of each
  // stretch (never below floor), and spread over the curve's points. Takes the effect mutex
  // once per point, never across points; allocates only when values grows.
  void SetCurveValues(int curve, const WDL_TypedBuf<double>& values, int bufferSize,
                      double sampleRate, double decimFactor, double floor);

  // The same hand-off in two steps, so that the work can run without the effect mutex:
  // ComputeCurvePoints gives the pixel points SetCurveValues would store for a graph of
  // width x height (none for an unknown curve or fewer than two decimated values). It reads
  // only the curve's value scale and the y factor, which do not change once the graph is set
  // up, so any thread may call it with scratch of its own.
  struct HandOffScratch {
    WDL_TypedBuf<double> resampled;
    utils::LogScaleTable logScale;
    WDL_TypedBuf<double> decimated;
  };
  void ComputeCurvePoints(int curve, const WDL_TypedBuf<double>& values, int bufferSize,
                          double sampleRate, double decimFactor, double floor, int width,
                          int height, HandOffScratch& scratch, WDL_TypedBuf<double>& xs,
                          WDL_TypedBuf<double>& ys) const;
  // Stores points made by ComputeCurvePoints as SetCurveValues does. Takes the effect mutex
  // once.
  void StoreCurvePoints(int curve, const WDL_TypedBuf<double>& xs, const WDL_TypedBuf<double>& ys);

  // The short text drawn in the graph's top-right corner (nullptr or empty: none), cut to fit
  // its fixed room; never allocates. Effect mutex held.
  void SetNote(const char* text);

  // ---- The readout: a vertical cursor at the stored point nearest the pointer (or a frequency)
  // and a box with that point's frequency, nearest note and levels.
  // The curves whose levels the box shows; a curve on a linear scale shows twice its distance
  // from referenceLevel, as the display reports it. Constructor thread.
  void SetReadoutCurves(int signalCurve, int scCurve, int diffCurve, double referenceLevel);
  // The pointer over the graph, in editor pixels, and leaving it. User-interface thread; they
  // take the effect mutex.
  void OnMouseOver(int x, int y, int modifiers) override;
  void OnMouseOut() override;
  // A cursor at the stored point nearest hz, shown while the pointer is not over the graph; hz
  // not above 0 or not finite removes it. Effect mutex held.
  void SetCursorFrequency(double hz);
  // The readout the next render draws; shown false without a cursor or a point. Effect mutex
  // held.
  void ComputeReadout(GraphReadout& out) const;
  // The level point i of curve shows in dB, as the display reports it. Effect mutex held.
  double ReadoutLevel(int curve, int i) const;

  // New curve data waits to be read: render again at the next draw, GL or memory. Effect mutex
  // held.
  void MarkForRedraw() {
    needsRedraw = true;
    memoryNeedsRedraw = true;
  }

  // ---- The held curve: a snapshot of one curve that the user keeps on screen, drawn thin and
  // faint in the curve's colour, without fill, under the live curves. It is stored as what its
  // points stand for (position t along the axis, value in the curve's units), so that each scene
  // copy places it for the graph's size then. It is the user's: a sample-rate change or a reset
  // of the effect keeps it as it is, and only ReleaseHeldCurve drops it. It is not one of the
  // curves (GetNumCurves, GetCurve and the export do not see it). Effect mutex held; its storage
  // is reserved at construction, so holding never allocates.
  static constexpr double kHeldCurveOpacity = 0.45;  // times the curve's own line opacity
  static constexpr double kHeldCurveLineWidth = 1.0;
  // Keeps the curve's stored points as they are now, replacing any held curve; an index outside
  // the curves holds nothing.
  void HoldCurve(int curve);
  void ReleaseHeldCurve();
  bool HasHeldCurve() const { return heldCurve >= 0; }
  // The curve the held one was taken from, or -1.
  int GetHeldCurve() const { return heldCurve; }
  // Per held point: its position t (0 at the left edge, 1 at the right) and its value; both
  // kUndefinedValue for a point that was undefined. Empty while nothing is held.
  const std::vector<double>& GetHeldPositions() const { return heldPositions; }
  const std::vector<double>& GetHeldValues() const { return heldValues; }

  // ---- Read access for drawing, export and tests.
  int GetNumCurves() const { return numCurves; }
  int GetNumValues() const { return numValues; }
  // nullptr for an index outside the curves.
  const GraphCurve4* GetCurve(int curve) const;
  double GetYScaleFactor() const { return yScaleFactor; }
  const std::array<float, 4>& GetBackgroundColor() const { return backgroundColor; }
  bool IsSeparatorOn() const { return separatorOn; }
  double GetSeparatorWidth() const { return separatorWidth; }
  const std::array<int, 4>& GetSeparatorColor() const { return separatorColor; }
  double GetXMin() const { return xMin; }
  double GetXMax() const { return xMax; }
  // nullptr when the axis does not exist.
  const GraphAxis* GetHAxis() const { return hAxis.get(); }
  const GraphAxis* GetVAxis() const { return vAxis.get(); }
  const std::string& GetFontPath() const { return fontPath; }
  bool NeedsRedraw() const { return needsRedraw; }
  bool IsImageResizePending() const { return imageResizePending; }

 private:
  GraphCurve4* CurveAt(int curve);

  int numValues;
  int numCurves;
  std::vector<std::unique_ptr<GraphCurve4>> curves;
  double yScaleFactor = 1.0;
  std::array<float, 4> backgroundColor = {0.0f, 0.0f, 0.0f, 1.0f};
  bool separatorOn = false;
  double separatorWidth = 1.0;
  std::array<int, 4> separatorColor = {0, 0, 0, 0};
  double xMin = 0.0;
  double xMax = 1.0;
  std::unique_ptr<GraphAxis> hAxis;
  std::unique_ptr<GraphAxis> vAxis;
  std::string fontPath;

  std::array<char, 32> note = {};

  // The held curve's source (-1: none) and points, as HoldCurve describes them.
  int heldCurve = -1;
  std::vector<double> heldPositions;
  std::vector<double> heldValues;
  // The held curve placed for the graph's current size, or none. Effect mutex held.
  void CopyHeldCurve(GraphScene& out) const;
  // The readout's curves and cursor; the cursor is guarded by the effect mutex.
  std::array<int, 3> readoutCurves = {-1, -1, -1};
  double readoutReference = 0.0;
  bool pointerOver = false;
  double pointerX = 0.0;  // drawing frame
  double pointerY = 0.0;
  double cursorHz = 0.0;  // 0: none

  bool needsRedraw = true;
  bool imageResizePending = false;

  // GL side, user-interface thread only.
  NVGcontext* vg = nullptr;
  std::unique_ptr<LICE_GL_SysBitmap> image;
  bool glUnavailable = false;
  GraphScene scene;
  std::function<void()> refreshPoints;
  long renderCount = 0;

  // Memory side, user-interface thread only; its flag is guarded like needsRedraw.
  bool memoryNeedsRedraw = true;
  NVGcontext* memoryVg = nullptr;
  LICE_MemBitmap memoryScratch;  // an image that does not fit the picture is drawn here
  bool memoryUnavailable = false;
  long memoryRenderCount = 0;

  // Resampled and decimated values of count inputs in scratch.decimated; their number.
  static int DecimateForCurve(const WDL_TypedBuf<double>& values, int bufferSize, double sampleRate,
                              double decimFactor, double floor, HandOffScratch& scratch);

  // Scratch of SetCurveValues, kept so that its caller reuses the memory; the resampling
  // positions of the last hand-off are reused while size and bounds stay.
  HandOffScratch handOff;
};

}  // namespace graph
