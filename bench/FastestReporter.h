// A console reporter for benchmarks that compare figures: it prints every repetition (not the
// mean, median and spread) and remembers the fastest seconds per iteration of each benchmark,
// the figure least disturbed by other load on the machine.
// Benchmark main thread.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

class FastestReporter : public benchmark::ConsoleReporter {
 public:
  // Which clock a benchmark's figure is read from: the process's CPU time, or the wall clock
  // (for work that other threads, such as a GL driver's, do on its behalf).
  enum class Clock { kCpu, kReal };

  explicit FastestReporter(Clock clockUsed = Clock::kCpu)
      : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_None), clock(clockUsed) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      shown.push_back(run);
      if (run.error_occurred || run.iterations <= 0) continue;
      const double total =
          clock == Clock::kCpu ? run.cpu_accumulated_time : run.real_accumulated_time;
      const double seconds = total / static_cast<double>(run.iterations);
      const std::string& name = run.run_name.function_name;
      const auto known = fastest.find(name);
      if (known == fastest.end() || seconds < known->second) fastest[name] = seconds;
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }

  // Seconds per iteration of the fastest repetition; none when the benchmark did not run.
  std::optional<double> Fastest(const std::string& name) const {
    const auto found = fastest.find(name);
    if (found == fastest.end()) return std::nullopt;
    return found->second;
  }

 private:
  Clock clock;
  std::map<std::string, double> fastest;
};

// Runs the registered benchmarks with this reporter, their repetitions interleaved so that a
// burst of other load on the machine hits every benchmark alike (a later command-line flag
// overrides that). False, after saying so, when args hold flags nobody knows.
inline bool RunInterleaved(std::vector<char*> args, FastestReporter& reporter) {
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return false;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return true;
}
