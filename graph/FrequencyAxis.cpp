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

void SetFrequencyAxis(GraphControl10* graph, int bufferSize, double sampleRate) {
  if (graph == nullptr) return;

  std::array<AxisTextEntry, kFrequencyAxisCount> entries;
  std::copy(std::begin(kFrequencyAxisEntries), std::end(kFrequencyAxisEntries), entries.begin());

  const FrequencyBounds bounds = GetFrequencyBounds(bufferSize, sampleRate);

  // Each doubling of the top frequency beyond 22050 Hz drops the lowest entry, whose place
  // the next one takes without a label. Rates so high that nothing would be left keep the
  // last entry; NaN bounds drop nothing.
  const double octaves = std::round(std::log2(bounds.xMax / 22050.0));
  const int dropped = octaves > 0.0 ? static_cast<int>(std::min(octaves, 9.0)) : 0;
  entries[dropped].label = "";

  graph->SetXScale(bounds.xMin, bounds.xMax);
  graph->RemoveHAxis();
  graph->AddHAxis(entries.data() + dropped, kFrequencyAxisCount - dropped, kAxisLineColor,
                  kAxisLabelColor, 0.0, 1.0);
}

}  // namespace graph
