#include "graph/FrequencyAxis.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "graph/GraphAxis.h"
#include "graph/GraphControl10.h"
#include "utils/FrequencyBins.h"

namespace graph {

FrequencyBounds GetFrequencyBounds(int bufferSize, double sampleRate) {
  const int scaledSize = utils::SampleRateScaledSize(bufferSize, sampleRate);
  const utils::FftBinInfo info = utils::GetFftBinInfo(scaledSize, sampleRate);
  return {info.hzPerBin, info.maxHz};
}

bool SetFrequencyAxis(GraphControl10* graph, int bufferSize, double sampleRate) {
  if (graph == nullptr) return false;
  if (!(sampleRate > 0.0) || !std::isfinite(sampleRate)) return false;

  // Each doubling of the top frequency (half the rate) beyond 22050 Hz drops the lowest entry,
  // whose place the next one takes without a label. A rate that would drop every entry of the
  // table (from about 31.9 MHz) cannot be placed.
  const double octaves = std::round(std::log2(sampleRate / 2.0 / 22050.0));
  if (octaves > static_cast<double>(kFrequencyAxisCount - 1)) return false;
  const FrequencyBounds bounds = GetFrequencyBounds(bufferSize, sampleRate);
  if (!(bounds.xMin > 0.0) || !(bounds.xMax > bounds.xMin)) return false;
  const int dropped = octaves > 0.0 ? static_cast<int>(octaves) : 0;

  std::array<AxisTextEntry, kFrequencyAxisCount> entries;
  std::copy(std::begin(kFrequencyAxisEntries), std::end(kFrequencyAxisEntries), entries.begin());
  entries[static_cast<size_t>(dropped)].label = "";

  graph->SetXScale(bounds.xMin, bounds.xMax);
  graph->RemoveHAxis();
  graph->AddHAxis(entries.data() + dropped, kFrequencyAxisCount - dropped, kAxisLineColor,
                  kAxisLabelColor, 0.0, 1.0);
  return true;
}

}  // namespace graph
