// Frequency bounds and horizontal axis of the graph for an analysis size and sample rate.
// Constructor thread, or the effect's reset with the effect mutex held; the bounds: any thread.
#pragma once

namespace graph {

class GraphControl10;

struct FrequencyBounds {
  double xMin = 0.0;  // one bin of the rate-scaled analysis size, in Hz
  double xMax = 0.0;  // half the sample rate, in Hz
};

// Bounds of the logarithmic axis for an analysis of bufferSize samples, scaled with the
// sample rate in whole multiples of 44100 Hz.
FrequencyBounds GetFrequencyBounds(int bufferSize, double sampleRate);

// Sets the graph's frequency bounds and rebuilds its horizontal axis from the frequency table.
// False, with the graph unchanged, when graph is nullptr or the axis cannot place the rate
// (not above 0, not finite, or so high that no entry of the table would be left).
bool SetFrequencyAxis(GraphControl10* graph, int bufferSize, double sampleRate);

}  // namespace graph
