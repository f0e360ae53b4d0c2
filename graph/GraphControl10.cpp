#include "graph/GraphControl10.h"

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "framework/base/WDL_Mutex.h"
#include "framework/gl/GLOffscreenContext.h"
#include "framework/gl/LICE_GL_SysBitmap.h"
#include "framework/plugin/IPlugBase.h"
#include "framework/vector/NanoVG.h"
#include "graph/FrequencyAxis.h"
#include "graph/GraphRenderer.h"
#include "utils/Decimation.h"
#include "utils/Levels.h"
#include "utils/NoteNames.h"

namespace graph {

namespace {

// Leading decimal number of text, independent of the locale; 0.0 when there is none.
double ParseAxisValue(const char* text) {
  if (text == nullptr) return 0.0;
  const char* begin = text;
  while (*begin != '\0' && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
  if (*begin == '+') ++begin;
  const char* end = begin + std::strlen(begin);
  double value = 0.0;
  if (std::from_chars(begin, end, value).ec != std::errc()) return 0.0;
  return value;
}

std::unique_ptr<GraphAxis> MakeAxis(const AxisTextEntry* entries, int count,
                                    const std::array<int, 4>& lineColor,
                                    const std::array<int, 4>& labelColor) {
  auto axis = std::make_unique<GraphAxis>();
  axis->lineColor = lineColor;
  axis->labelColor = labelColor;
  if (entries != nullptr && count > 0) {
    axis->data.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      const char* label = entries[i].label;
      axis->data[static_cast<size_t>(i)].label = label != nullptr ? label : "";
    }
  }
  return axis;
}

// The graph cannot be drawn here: said once per process, the effect goes on without it.
void SayGraphNotDrawn(const char* why) {
  static std::atomic<bool> said{false};
  if (!said.exchange(true)) std::fprintf(stderr, "duoscope: %s; the graph is not drawn\n", why);
}

void SayFontNotLoaded(const std::string& path) {
  static std::atomic<bool> said{false};
  if (!said.exchange(true))
    std::fprintf(stderr, "duoscope: font %s not loaded; the graph's labels are not drawn\n",
                 path.c_str());
}

// The vector context both the GL and the memory side draw with, its font loaded; nullptr (said
// once) when the vector layer cannot start.
NVGcontext* MakeVectorContext(const std::string& fontPath) {
  NVGcontext* vg = nvgCreateGL2(GraphRenderer::kVectorFlags);
  if (vg == nullptr) {
    SayGraphNotDrawn("the vector layer cannot start");
    return nullptr;
  }
  if (nvgCreateFont(vg, "font", fontPath.c_str()) < 0) SayFontNotLoaded(fontPath);
  return vg;
}

// The background as a cleared framebuffer stores it (each channel times 255, truncated), and
// whether it is opaque: then the vector layer lays it itself.
struct Ground {
  int r, g, b, a;
  bool opaque;
};
Ground GroundOf(const GraphScene& scene) {
  const auto channel = [&](int i) { return static_cast<int>(scene.background[i] * 255.0f); };
  return {channel(0), channel(1), channel(2), channel(3), channel(3) >= 255};
}

WDL_Mutex* EffectMutex(IPlugBase* plug) {
  return plug != nullptr ? &plug->GetMutex() : nullptr;
}

// Three significant digits: "97.7 Hz", "440 Hz", "1.00 kHz", "12.5 kHz".
void FormatFrequency(double hz, char* text, size_t size) {
  if (hz >= 9995.0) {
    std::snprintf(text, size, "%.1f kHz", hz / 1000.0);
  } else if (hz >= 999.5) {
    std::snprintf(text, size, "%.2f kHz", hz / 1000.0);
  } else if (hz >= 99.95) {
    std::snprintf(text, size, "%.0f Hz", hz);
  } else {
    std::snprintf(text, size, "%.1f Hz", hz);
  }
}

// One decimal, never "-0.0"; a level that is no number shows as "--".
void FormatLevel(const char* label, double dB, bool sign, char* text, size_t size) {
  if (!std::isfinite(dB)) {
    std::snprintf(text, size, "%s  -- dB", label);
    return;
  }
  const double shown = std::fabs(dB) < 0.05 ? 0.0 : dB;
  std::snprintf(text, size, sign ? "%s  %+.1f dB" : "%s  %.1f dB", label, shown);
}

}  // namespace

GraphControl10::GraphControl10(IPlugBase* plugArg, const IRECT& rectArg, int paramIdxArg,
                               int numCurvesArg, int numValuesArg, const char* fontPathArg)
    : IControl(plugArg, rectArg, paramIdxArg),
      numValues(std::max(numValuesArg, 0)),
      numCurves(std::max(numCurvesArg, 0)),
      fontPath(fontPathArg != nullptr ? fontPathArg : "") {
  curves.reserve(static_cast<size_t>(numCurves));
  for (int i = 0; i < numCurves; ++i) curves.push_back(std::make_unique<GraphCurve4>(numValues));
  heldPositions.reserve(static_cast<size_t>(numValues));
  heldValues.reserve(static_cast<size_t>(numValues));
}

// The GL objects need the editor's context: GLReset frees them while it is current. Whatever
// is left here belongs to a context that is already gone.
GraphControl10::~GraphControl10() {
  if (vg != nullptr) nvgDeleteGL2(vg);
  if (memoryVg != nullptr) nvgDeleteGL2(memoryVg);
}

GraphCurve4* GraphControl10::CurveAt(int curve) {
  if (curve < 0 || curve >= numCurves) return nullptr;
  return curves[static_cast<size_t>(curve)].get();
}

const GraphCurve4* GraphControl10::GetCurve(int curve) const {
  if (curve < 0 || curve >= numCurves) return nullptr;
  return curves[static_cast<size_t>(curve)].get();
}

void GraphControl10::GetSize(int& width, int& height) const {
  width = rect.W();
  height = rect.H();
}

void GraphControl10::Resize(int width, int height) {
  // Integer division rounds toward zero, so both sides become multiples of 4.
  rect.R = rect.L + (width / 4) * 4;
  rect.B = rect.T + (height / 4) * 4;
  targetRect = rect;
  imageResizePending = true;
  MarkForRedraw();
}

void GraphControl10::SetCurveDescription(int curve, const char* text,
                                         const std::array<int, 4>& color) {
  if (GraphCurve4* c = CurveAt(curve)) {
    c->SetDescription(text, color);
    MarkForRedraw();
  }
}

void GraphControl10::SetCurveColor(int curve, int red, int green, int blue) {
  if (GraphCurve4* c = CurveAt(curve)) {
    c->SetColor(red, green, blue);
    MarkForRedraw();
  }
}

void GraphControl10::SetCurveAlpha(int curve, double alpha) {
  if (GraphCurve4* c = CurveAt(curve)) {
    c->SetAlpha(alpha);
    MarkForRedraw();
  }
}

void GraphControl10::SetCurveLineWidth(int curve, double width) {
  if (GraphCurve4* c = CurveAt(curve)) {
    c->SetLineWidth(width);
    MarkForRedraw();
  }
}

void GraphControl10::SetCurveFill(int curve, bool fill, double originY) {
  if (GraphCurve4* c = CurveAt(curve)) {
    c->SetFill(fill, originY);
    MarkForRedraw();
  }
}

void GraphControl10::SetCurveFillAlpha(int curve, double alpha) {
  if (GraphCurve4* c = CurveAt(curve)) {
    c->SetFillAlpha(alpha);
    MarkForRedraw();
  }
}

void GraphControl10::SetCurveYScale(int curve, bool dB, double minY, double maxY) {
  if (GraphCurve4* c = CurveAt(curve)) {
    c->SetYScale(dB, minY, maxY);
    MarkForRedraw();
  }
}

void GraphControl10::SetCurveSingleValueH(int curve, bool flag) {
  if (GraphCurve4* c = CurveAt(curve)) {
    c->SetSingleValueH(flag);
    MarkForRedraw();
  }
}

void GraphControl10::SetBackgroundColor(int red, int green, int blue, int alpha) {
  backgroundColor = {static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f,
                     static_cast<float>(blue) / 255.0f, static_cast<float>(alpha) / 255.0f};
  MarkForRedraw();
}

void GraphControl10::SetSeparatorY0(double width, const std::array<int, 4>& color) {
  separatorOn = true;
  separatorWidth = width;
  separatorColor = color;
  MarkForRedraw();
}

void GraphControl10::SetYScaleFactor(double factor) {
  yScaleFactor = factor;
  MarkForRedraw();
}

void GraphControl10::SetXScale(double xMinValue, double xMaxValue) {
  xMin = xMinValue;
  xMax = xMaxValue;
  MarkForRedraw();
}

void GraphControl10::AddHAxis(const AxisTextEntry* entries, int count,
                              const std::array<int, 4>& lineColor,
                              const std::array<int, 4>& labelColor, double labelYFactor,
                              double fontScale) {
  hAxis = MakeAxis(entries, count, lineColor, labelColor);
  hAxis->labelYFactor = labelYFactor;
  hAxis->fontScale = fontScale;
  // Positions are linear fractions of the top frequency; drawing warps them onto the
  // logarithmic axis with the same mapping as the spectra.
  for (size_t i = 0; i < hAxis->data.size(); ++i)
    hAxis->data[i].position = ParseAxisValue(entries[i].value) / xMax;
  MarkForRedraw();
}

void GraphControl10::RemoveHAxis() {
  hAxis.reset();
}

void GraphControl10::AddVAxis(const AxisTextEntry* entries, int count,
                              const std::array<int, 4>& lineColor,
                              const std::array<int, 4>& labelColor, double offsetY, double offsetX,
                              double fontScale) {
  double minY = -40.0;
  double maxY = 40.0;
  if (const GraphCurve4* first = GetCurve(0)) {
    minY = first->GetMinY();
    maxY = first->GetMaxY();
  }
  vAxis = MakeAxis(entries, count, lineColor, labelColor);
  vAxis->offsetY = offsetY;
  vAxis->offsetX = offsetX;
  vAxis->fontScale = fontScale;
  for (size_t i = 0; i < vAxis->data.size(); ++i)
    vAxis->data[i].position = (ParseAxisValue(entries[i].value) - minY) / (maxY - minY);
  MarkForRedraw();
}

double GraphControl10::ConvertY(const GraphCurve4& curve, double v, double height) const {
  if (v == kUndefinedValue) return kUndefinedValue;
  const double minY = curve.GetMinY();
  const double maxY = curve.GetMaxY();
  double fraction;
  if (curve.IsYScaleDB()) {
    // Amplitudes become dB fractions; a value at or below zero is taken as the fraction
    // itself, so silence lands on the bottom edge.
    fraction = v > 0.0 ? utils::AmpToDBNorm(v, minY, maxY) : v;
  } else {
    fraction = (v - minY) / (maxY - minY);
  }
  return fraction * yScaleFactor * height;
}

double GraphControl10::FrequencyAtX(double x) const {
  // The axis puts frequency f at LinearToLogNorm(f / xMax, xMin, xMax) of the width.
  const double t = rect.W() > 0 ? x / rect.W() : 0.0;
  // The ends exactly: the warp's rounding would put a trace off 0 Hz at the left edge.
  if (t <= 0.0) return 0.0;
  if (t >= 1.0) return xMax;
  return xMax * utils::LogToLinearNorm(t, xMin, xMax);
}

double GraphControl10::ValueAtY(const GraphCurve4& curve, double y) const {
  const double top = yScaleFactor * rect.H();
  const double fraction = top > 0.0 ? y / top : 0.0;
  return curve.GetMinY() + fraction * (curve.GetMaxY() - curve.GetMinY());
}

void GraphControl10::SetCurveValuePoint(int curve, double t, double pointValue) {
  WDL_MutexLock lock(EffectMutex(plug));
  GraphCurve4* c = CurveAt(curve);
  if (c == nullptr) return;
  const double x = t * rect.W();
  const double y = ConvertY(*c, pointValue, rect.H());
  if (c->SetValue(t, x, y)) MarkForRedraw();
}

void GraphControl10::SetCurveSingleValue(int curve, double pointValue) {
  WDL_MutexLock lock(EffectMutex(plug));
  SetCurveValuePoint(curve, 0.0, pointValue);
}

int GraphControl10::DecimateForCurve(const WDL_TypedBuf<double>& values, int bufferSize,
                                     double sampleRate, double decimFactor, double floor,
                                     HandOffScratch& scratch) {
  const FrequencyBounds bounds = GetFrequencyBounds(bufferSize, sampleRate);
  // Both helpers keep whatever they do not overwrite; emptying the scratch first makes them
  // start from zeros, as from fresh buffers, without giving up the memory.
  scratch.resampled.Resize(0);
  scratch.logScale.Prepare(values.GetSize(), bounds.xMin, bounds.xMax);
  scratch.logScale.Apply(scratch.resampled, values);
  scratch.decimated.Resize(0);
  utils::DecimateValuesMax(scratch.decimated, scratch.resampled, decimFactor, floor);
  return scratch.decimated.GetSize();
}

void GraphControl10::SetCurveValues(int curve, const WDL_TypedBuf<double>& values, int bufferSize,
                                    double sampleRate, double decimFactor, double floor) {
  if (CurveAt(curve) == nullptr) return;
  // Point j of m sits at t = j / (m - 1); a single value has no position along the curve.
  const int m = DecimateForCurve(values, bufferSize, sampleRate, decimFactor, floor, handOff);
  if (m < 2) return;
  for (int j = 0; j < m; ++j)
    SetCurveValuePoint(curve, static_cast<double>(j) / (m - 1), handOff.decimated[j]);
}

void GraphControl10::ComputeCurvePoints(int curve, const WDL_TypedBuf<double>& values,
                                        int bufferSize, double sampleRate, double decimFactor,
                                        double floor, int width, int height,
                                        HandOffScratch& scratch, WDL_TypedBuf<double>& xs,
                                        WDL_TypedBuf<double>& ys) const {
  xs.Resize(0);
  ys.Resize(0);
  const GraphCurve4* c = GetCurve(curve);
  if (c == nullptr) return;
  const int m = DecimateForCurve(values, bufferSize, sampleRate, decimFactor, floor, scratch);
  if (m < 2) return;
  xs.Resize(m);
  ys.Resize(m);
  // The arithmetic of SetCurveValuePoint, so that both ways store the same bits.
  for (int j = 0; j < m; ++j) {
    const double t = static_cast<double>(j) / (m - 1);
    xs[j] = t * width;
    ys[j] = ConvertY(*c, scratch.decimated[j], height);
  }
}

void GraphControl10::StoreCurvePoints(int curve, const WDL_TypedBuf<double>& xs,
                                      const WDL_TypedBuf<double>& ys) {
  WDL_MutexLock lock(EffectMutex(plug));
  GraphCurve4* c = CurveAt(curve);
  const int m = std::min(xs.GetSize(), ys.GetSize());
  if (c == nullptr || m < 2) return;
  bool changed = false;
  for (int j = 0; j < m; ++j)
    changed = c->SetValue(static_cast<double>(j) / (m - 1), xs[j], ys[j]) || changed;
  if (changed) MarkForRedraw();
}

void GraphControl10::SetNote(const char* text) {
  std::array<char, 32> next = {};
  if (text != nullptr) std::strncpy(next.data(), text, next.size() - 1);
  if (next == note) return;
  note = next;
  MarkForRedraw();
}

void GraphControl10::SetReadoutCurves(int signalCurve, int scCurve, int diffCurve,
                                      double referenceLevel) {
  readoutCurves = {signalCurve, scCurve, diffCurve};
  readoutReference = referenceLevel;
  MarkForRedraw();
}

void GraphControl10::OnMouseOver(int x, int y, int modifiers) {
  (void)modifiers;
  WDL_MutexLock lock(EffectMutex(plug));
  const double frameX = x - rect.L;
  const double frameY = rect.H() - (y - rect.T);
  if (pointerOver && frameX == pointerX && frameY == pointerY) return;
  pointerOver = true;
  pointerX = frameX;
  pointerY = frameY;
  MarkForRedraw();
}

void GraphControl10::OnMouseOut() {
  WDL_MutexLock lock(EffectMutex(plug));
  if (!pointerOver) return;
  pointerOver = false;
  MarkForRedraw();
}

void GraphControl10::SetCursorFrequency(double hz) {
  const double next = hz > 0.0 && std::isfinite(hz) ? hz : 0.0;
  if (next == cursorHz) return;
  cursorHz = next;
  MarkForRedraw();
}

double GraphControl10::ReadoutLevel(int curve, int i) const {
  const GraphCurve4* c = GetCurve(curve);
  if (c == nullptr || i < 0 || i >= c->GetYValues().GetSize())
    return std::numeric_limits<double>::quiet_NaN();
  // The arithmetic of the effect's point values, so that both report the same bits.
  const double shown = ValueAtY(*c, c->GetYValues()[i]);
  return c->IsYScaleDB() ? shown : 2.0 * (shown - readoutReference);
}

void GraphControl10::ComputeReadout(GraphReadout& out) const {
  out.shown = false;
  const GraphCurve4* signal = GetCurve(readoutCurves[0]);
  if (signal == nullptr || (!pointerOver && cursorHz <= 0.0)) return;
  // A frequency is placed as the axis places it: the column the pointer would be at.
  const double target =
      pointerOver ? pointerX : utils::LinearToLogNorm(cursorHz / xMax, xMin, xMax) * rect.W();
  const WDL_TypedBuf<double>& xs = signal->GetXValues();
  int best = -1;
  double bestDistance = 0.0;
  for (int i = 0; i < xs.GetSize(); ++i) {
    if (xs[i] == kUndefinedValue) continue;
    const double distance = std::fabs(xs[i] - target);
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  if (best < 0) return;
  out.shown = true;
  out.index = best;
  out.x = xs[best];
  out.pointerY = pointerOver ? pointerY : -1.0;
  out.hz = FrequencyAtX(xs[best]);
  out.signalDb = ReadoutLevel(readoutCurves[0], best);
  out.scDb = ReadoutLevel(readoutCurves[1], best);
  out.diffDb = ReadoutLevel(readoutCurves[2], best);
  const utils::NearestNote nearest = utils::NoteNearest(out.hz);
  out.hasNote = nearest.valid;
  out.cents = nearest.valid ? nearest.cents : 0.0;
  utils::FormatNoteName(nearest, out.note.data(), out.note.size());

  char frequency[16];
  FormatFrequency(out.hz, frequency, sizeof frequency);
  auto& lines = out.lines;
  if (out.hasNote) {
    std::snprintf(lines[0].data(), lines[0].size(), "%s  %s %+d c", frequency, out.note.data(),
                  static_cast<int>(std::lround(out.cents)));
  } else {
    std::snprintf(lines[0].data(), lines[0].size(), "%s", frequency);
  }
  FormatLevel("signal", out.signalDb, false, lines[1].data(), lines[1].size());
  FormatLevel("sc signal", out.scDb, false, lines[2].data(), lines[2].size());
  FormatLevel("diff", out.diffDb, true, lines[3].data(), lines[3].size());
  out.lineCurves = {-1, readoutCurves[0], readoutCurves[1], readoutCurves[2]};
}

void GraphControl10::CopyScene(GraphScene& out) const {
  out.width = rect.W();
  out.height = rect.H();
  out.background = backgroundColor;
  out.xMin = xMin;
  out.xMax = xMax;
  out.hasHAxis = hAxis != nullptr;
  if (hAxis) out.hAxis = *hAxis;
  out.hasVAxis = vAxis != nullptr;
  if (vAxis) out.vAxis = *vAxis;
  out.separatorOn = separatorOn;
  out.separatorWidth = separatorWidth;
  out.separatorColor = separatorColor;
  out.note = note;
  ComputeReadout(out.readout);
  out.curves.resize(curves.size());
  for (size_t i = 0; i < curves.size(); ++i) {
    const GraphCurve4& c = *curves[i];
    GraphSceneCurve& o = out.curves[i];
    o.hasDescription = c.GetDescription() != nullptr;
    o.description = o.hasDescription ? c.GetDescription() : "";
    o.style = c.GetStyle();
    o.xs.assign(c.GetXValues().begin(), c.GetXValues().end());
    o.ys.assign(c.GetYValues().begin(), c.GetYValues().end());
  }
  CopyHeldCurve(out);
}

void GraphControl10::HoldCurve(int curve) {
  const GraphCurve4* c = GetCurve(curve);
  if (c == nullptr) return;
  const int n = c->GetNumValues();
  // Within the capacity reserved at construction: every curve has numValues points.
  heldPositions.resize(static_cast<size_t>(n));
  heldValues.resize(static_cast<size_t>(n));
  const double width = rect.W();
  for (int i = 0; i < n; ++i) {
    const double x = c->GetXValues()[i];
    const double y = c->GetYValues()[i];
    const size_t k = static_cast<size_t>(i);
    if (x == kUndefinedValue || y == kUndefinedValue) {
      heldPositions[k] = kUndefinedValue;
      heldValues[k] = kUndefinedValue;
      continue;
    }
    // A point at t sits at x = t * width (SetCurveValuePoint).
    heldPositions[k] = width > 0.0 ? x / width : 0.0;
    heldValues[k] = ValueAtY(*c, y);
  }
  heldCurve = curve;
  MarkForRedraw();
}

void GraphControl10::ReleaseHeldCurve() {
  if (heldCurve < 0) return;
  heldCurve = -1;
  heldPositions.clear();
  heldValues.clear();
  MarkForRedraw();
}

void GraphControl10::CopyHeldCurve(GraphScene& out) const {
  GraphSceneCurve& o = out.heldCurve;
  out.hasHeldCurve = HasHeldCurve();
  if (!out.hasHeldCurve) {
    o.xs.clear();
    o.ys.clear();
    return;
  }
  const GraphCurve4& c = *curves[static_cast<size_t>(heldCurve)];
  o.hasDescription = false;
  o.description.clear();
  o.style = c.GetStyle();
  o.style.alpha *= kHeldCurveOpacity;
  o.style.lineWidth = kHeldCurveLineWidth;
  o.style.fill = false;
  o.style.singleValueH = false;
  // The inverse of ValueAtY for the current size: a value's fraction of the curve's range, of
  // the scaled height.
  const double width = rect.W();
  const double top = yScaleFactor * rect.H();
  const double minY = c.GetMinY();
  const double range = c.GetMaxY() - minY;
  const size_t n = heldPositions.size();
  o.xs.resize(n);
  o.ys.resize(n);
  for (size_t i = 0; i < n; ++i) {
    if (heldPositions[i] == kUndefinedValue || heldValues[i] == kUndefinedValue) {
      o.xs[i] = kUndefinedValue;
      o.ys[i] = kUndefinedValue;
      continue;
    }
    o.xs[i] = heldPositions[i] * width;
    o.ys[i] = range != 0.0 ? (heldValues[i] - minY) / range * top : 0.0;
  }
}

LICE_GL_SysBitmap* GraphControl10::GLDraw(bool render) {
  if (!render || glUnavailable) return image.get();
  if (refreshPoints) refreshPoints();

  bool resize = false;
  {
    // Only the copy runs under the effect mutex: the audio thread never waits for a render,
    // and a render never sees half of a change.
    WDL_MutexLock lock(EffectMutex(plug));
    if (!needsRedraw && image) return image.get();
    CopyScene(scene);
    needsRedraw = false;
    resize = imageResizePending;
    imageResizePending = false;
  }

  if (vg == nullptr) {
    if (!InitGlew()) {
      glUnavailable = true;
      SayGraphNotDrawn("no OpenGL 2.1 with framebuffer objects");
      return nullptr;
    }
    vg = MakeVectorContext(fontPath);
    if (vg == nullptr) {
      glUnavailable = true;
      return nullptr;
    }
  }
  if (!image) {
    image = std::make_unique<LICE_GL_SysBitmap>(0, 0);
    resize = true;
  }
  if (resize) image->resize(scene.width, scene.height);
  if (!image->IsComplete()) {
    glUnavailable = true;
    SayGraphNotDrawn("no complete offscreen framebuffer");
    image.reset();
    return nullptr;
  }
  // An opaque background is laid by the vector layer, whose frame then replaces the image
  // instead of being blended over a cleared one: the same pixels, one pass fewer.
  const Ground ground = GroundOf(scene);
  if (ground.opaque) {
    image->Bind();
  } else {
    image->Clear(ground.r, ground.g, ground.b, ground.a);
  }
  GraphRenderer::DrawFrame(vg, scene, ground.opaque);
  glDisable(GL_BLEND);
  ++renderCount;
  return image.get();
}

IRECT GraphControl10::DrawInMemory(const LICE_WrapperBitmap& picture, bool force) {
  if (memoryUnavailable) return IRECT();
  if (refreshPoints) refreshPoints();
  {
    WDL_MutexLock lock(EffectMutex(plug));
    if (!memoryNeedsRedraw && !force) return IRECT();
    CopyScene(scene);
    memoryNeedsRedraw = false;
  }
  if (memoryVg == nullptr) {
    memoryVg = MakeVectorContext(fontPath);
    if (memoryVg == nullptr) {
      memoryUnavailable = true;
      return IRECT();
    }
  }
  // The image lies over the rectangle from its top-left corner, as the GL image does. One that
  // reaches beyond the picture is drawn aside and the part inside copied.
  const IRECT laid(rect.L, rect.T, rect.L + scene.width, rect.T + scene.height);
  const IRECT inside = laid.Intersect(IRECT(0, 0, picture.width, picture.height));
  if (!inside.HasArea()) return IRECT();
  const bool aside = inside != laid;
  if (aside) memoryScratch.resize(scene.width, scene.height);
  const LICE_WrapperBitmap target =
      aside ? memoryScratch.Wrap()
            : LICE_WrapperBitmap{picture.Row(rect.T) + rect.L, scene.width, scene.height,
                                 picture.rowSpan};
  // As the GL image: an opaque ground is laid by the vector layer; any other replaces the
  // pixels as clearing a framebuffer stores it, unpremultiplied, and the frame goes over it.
  const Ground ground = GroundOf(scene);
  if (!ground.opaque) {
    const LICE_pixel cleared = LICE_RGBA(ground.r, ground.g, ground.b, ground.a);
    for (int row = 0; row < target.height; ++row)
      std::fill(target.Row(row), target.Row(row) + target.width, cleared);
  }
  nvgSetMemoryTarget(memoryVg, target.bits, target.width, target.height,
                     target.rowSpan * static_cast<int>(sizeof(LICE_pixel)));
  GraphRenderer::DrawFrame(memoryVg, scene, ground.opaque);
  nvgSetMemoryTarget(memoryVg, nullptr, 0, 0, 0);
  ++memoryRenderCount;
  if (aside) {
    for (int row = inside.T; row < inside.B; ++row)
      std::copy(target.Row(row - laid.T) + (inside.L - laid.L),
                target.Row(row - laid.T) + (inside.R - laid.L), picture.Row(row) + inside.L);
  }
  return inside;
}

void GraphControl10::GLReset() {
  if (vg != nullptr) nvgDeleteGL2(vg);
  vg = nullptr;
  image.reset();
  glUnavailable = false;
  WDL_MutexLock lock(EffectMutex(plug));
  MarkForRedraw();
}

}  // namespace graph
