// `duoscope analyze --eq-ir / --eq-csv`: the EQ that undoes the difference. Applied to the main
// input as a convolver would, it brings the difference to about 0 dB; its gains keep to their
// limits and band; its impulse response is minimum phase.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/Fft.h"
#include "tests/CommandTestHelpers.h"
#include "tests/host/HostHarness.h"
#include "tests/host/JsonText.h"
#include "utils/FftComplex.h"

namespace {

namespace fs = std::filesystem;
using command::Duoscope;
using command::ReadText;
using command::WriteAudio;

using command::kRate;
constexpr int kFrames = 8 * kRate;

// Two columns of a CSV with a header line: the first and the given one.
std::vector<std::pair<double, double>> ReadColumns(const fs::path& path, int column) {
  std::istringstream csv(ReadText(path));
  std::string line;
  std::getline(csv, line);
  std::vector<std::pair<double, double>> rows;
  while (std::getline(csv, line)) {
    std::vector<double> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(std::stod(field));
    rows.emplace_back(fields.at(0), fields.at(static_cast<size_t>(column)));
  }
  return rows;
}

std::vector<float> ReadMono(const fs::path& path, int* rate, int* format) {
  SF_INFO info{};
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
  if (sf == nullptr) return {};
  std::vector<float> samples(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  sf_readf_float(sf, samples.data(), info.frames);
  sf_close(sf);
  *rate = info.samplerate;
  *format = info.format;
  return info.channels == 1 ? samples : std::vector<float>{};
}

// A second-order section of the audio equaliser cookbook's forms.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

  enum class Kind { kPeak, kLowShelf, kHighShelf };
  static Biquad Make(Kind kind, double hz, double gainDb, double q) {
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w = 2.0 * std::numbers::pi * hz / kRate;
    const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * q);
    double b[3], d[3];
    if (kind == Kind::kPeak) {
      b[0] = 1 + alpha * a, b[1] = -2 * cw, b[2] = 1 - alpha * a;
      d[0] = 1 + alpha / a, d[1] = -2 * cw, d[2] = 1 - alpha / a;
    } else {
      const double s = kind == Kind::kLowShelf ? 1.0 : -1.0;
      const double r = 2 * std::sqrt(a) * alpha;
      b[0] = a * ((a + 1) - s * (a - 1) * cw + r);
      b[1] = s * 2 * a * ((a - 1) - s * (a + 1) * cw);
      b[2] = a * ((a + 1) - s * (a - 1) * cw - r);
      d[0] = (a + 1) + s * (a - 1) * cw + r;
      d[1] = -s * 2 * ((a - 1) + s * (a + 1) * cw);
      d[2] = (a + 1) + s * (a - 1) * cw - r;
    }
    return {b[0] / d[0], b[1] / d[0], b[2] / d[0], d[1] / d[0], d[2] / d[0]};
  }

  host::Channel Apply(const host::Channel& in) const {
    host::Channel out(in.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < in.size(); ++i) {
      const double y = b0 * in[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1, x1 = in[i], y2 = y1, y1 = y;
      out[i] = static_cast<float>(y);
    }
    return out;
  }
};

host::Channel Filtered(host::Channel signal, const std::vector<Biquad>& sections) {
  for (const Biquad& section : sections) signal = section.Apply(signal);
  return signal;
}

// Music-like material: chords of four notes, each twelve harmonics falling as 1 / k^tilt under
// a decaying envelope, a new chord every eighth of a second, and a short burst of noise on each,
// like a hi-hat. The notes are chromatic from C2 to C6, a little out of tune as played notes
// are.
host::Channel Music(uint32_t seed, double tilt, float hat) {
  host::Channel out(kFrames);
  uint32_t state = seed;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  const int chord = kRate / 8;
  for (int start = 0; start < kFrames; start += chord) {
    for (int voice = 0; voice < 4; ++voice) {
      const double note = 36 + static_cast<int>(next() % 49) + (next() % 41 - 20) / 100.0;
      const double f0 = 440.0 * std::pow(2.0, (note - 69) / 12.0);
      for (int k = 1; k <= 12 && k * f0 < 0.45 * kRate; ++k) {
        const double amplitude = 0.06 / std::pow(k, tilt);
        const double phase = 2.0 * std::numbers::pi * (next() % 1000) / 1000.0;
        for (int i = 0; i < chord && start + i < kFrames; ++i)
          out[static_cast<size_t>(start + i)] +=
              static_cast<float>(amplitude * std::exp(-8.0 * i / kRate) *
                                 std::sin(2.0 * std::numbers::pi * k * f0 * i / kRate + phase));
      }
    }
  }
  const host::Channel noise = host::Noise(kFrames, seed + 1000u, hat);
  for (int start = 0; start < kFrames; start += chord)
    for (int i = 0; i < chord / 4 && start + i < kFrames; ++i)
      out[static_cast<size_t>(start + i)] +=
          noise[static_cast<size_t>(start + i)] * static_cast<float>(std::exp(-40.0 * i / kRate));
  return out;
}

// The signal through the FIR filter taps, as long as the signal (its tail left out): overlap-add
// with transforms of twice the taps' length.
host::Channel Convolve(const host::Channel& signal, const std::vector<float>& taps) {
  int length = 2;
  while (length < 2 * static_cast<int>(taps.size())) length *= 2;
  const int block = length - static_cast<int>(taps.size()) + 1;
  std::vector<FftComplex> filter(static_cast<size_t>(length));
  for (size_t n = 0; n < taps.size(); ++n) filter[n].re = taps[n];
  analysis::FftTransform(filter.data(), length, analysis::FftDirForward);
  std::vector<double> out(signal.size() + static_cast<size_t>(length));
  std::vector<FftComplex> work(static_cast<size_t>(length));
  for (size_t start = 0; start < signal.size(); start += static_cast<size_t>(block)) {
    std::fill(work.begin(), work.end(), FftComplex{});
    for (size_t i = 0; i < static_cast<size_t>(block) && start + i < signal.size(); ++i)
      work[i].re = signal[start + i];
    analysis::FftTransform(work.data(), length, analysis::FftDirForward);
    for (size_t k = 0; k < work.size(); ++k) {
      const std::complex<double> product = std::complex<double>(work[k].re, work[k].im) *
                                           std::complex<double>(filter[k].re, filter[k].im);
      work[k] = {product.real(), product.imag()};
    }
    analysis::FftTransform(work.data(), length, analysis::FftDirInverse);
    for (size_t i = 0; i < work.size(); ++i) out[start + i] += work[i].re / length;
  }
  host::Channel result(signal.size());
  for (size_t i = 0; i < result.size(); ++i) result[i] = static_cast<float>(out[i]);
  return result;
}

// The filter's gain in dB at hz.
double ResponseDb(const std::vector<float>& taps, double hz) {
  std::complex<double> sum = 0.0;
  for (size_t n = 0; n < taps.size(); ++n)
    sum += static_cast<double>(taps[n]) *
           std::polar(1.0, -2.0 * std::numbers::pi * hz * static_cast<double>(n) / kRate);
  return 20.0 * std::log10(std::abs(sum));
}

// The largest |diff_db| of a --csv file from lowHz to highHz.
double LargestDifference(const fs::path& csv, double lowHz, double highHz) {
  double largest = 0.0;
  for (const auto& [hz, diff] : ReadColumns(csv, 3))
    if (hz >= lowHz && hz <= highHz) largest = std::max(largest, std::fabs(diff));
  return largest;
}

class EqCommand : public testing::Test {
 protected:
  void SetUp() override { dir = command::FreshTestFolder("duoscope-eq"); }
  void TearDown() override {
    if (!getenv("KEEP")) fs::remove_all(dir);
  }

  command::Result Run(std::vector<std::string> args) {
    args.insert(args.begin(), "analyze");
    return Duoscope(args, dir);
  }

  // Writes main and sc, asks for the EQ and the difference before it; then plays main through
  // the EQ's impulse response and measures the difference again. Returns the largest |diff|
  // from 100 Hz to 10 kHz before and after.
  std::pair<double, double> RoundTrip(const host::Channel& main, const host::Channel& sc) {
    WriteAudio(dir / "main.wav", {main}, kRate);
    WriteAudio(dir / "sc.wav", {sc}, kRate);
    const command::Result first =
        Run({(dir / "main.wav").string(), "--sidechain", (dir / "sc.wav").string(), "--eq-ir",
             (dir / "eq.wav").string(), "--csv", (dir / "before.csv").string()});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    int rate = 0, format = 0;
    taps = ReadMono(dir / "eq.wav", &rate, &format);
    EXPECT_EQ(rate, kRate);
    EXPECT_EQ(format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_GE(taps.size(), 1u);
    EXPECT_LE(taps.size(), 8192u);
    WriteAudio(dir / "main-eq.wav", {Convolve(main, taps)}, kRate);
    const command::Result second =
        Run({(dir / "main-eq.wav").string(), "--sidechain", (dir / "sc.wav").string(), "--smooth",
             "1/3", "--average", "infinite", "--csv", (dir / "after.csv").string()});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    return {LargestDifference(dir / "before.csv", 100.0, 10000.0),
            LargestDifference(dir / "after.csv", 100.0, 10000.0)};
  }

  fs::path dir;
  std::vector<float> taps;
};

using Kind = Biquad::Kind;

// Three materials: independent noises of different colour, two different pieces of music-like
// material, and a reference that is the main input through an equaliser.
TEST_F(EqCommand, TheEqBringsTheDifferenceWithinOneAndAHalfDecibels) {
  const host::Channel noise = host::Noise(kFrames, 7u, 0.3f);
  const host::Channel music = Music(11u, 1.0, 0.05f);
  const struct {
    const char* material;
    host::Channel main, sc;
  } cases[] = {
      {"noise", noise,
       Filtered(host::Noise(kFrames, 8u, 0.3f), {Biquad::Make(Kind::kPeak, 1000, 5, 1.0),
                                                 Biquad::Make(Kind::kHighShelf, 6000, -6, 0.7)})},
      {"music", music, Music(23u, 1.6, 0.08f)},
      {"filtered copy", music,
       Filtered(music, {Biquad::Make(Kind::kLowShelf, 150, 6, 0.7),
                        Biquad::Make(Kind::kPeak, 2500, -5, 1.4),
                        Biquad::Make(Kind::kHighShelf, 8000, 4, 0.7)})},
  };
  for (const auto& c : cases) {
    const auto [before, after] = RoundTrip(c.main, c.sc);
    std::fprintf(stderr, "%s: largest |diff| from 100 Hz to 10 kHz %.2f dB before, %.2f dB after\n",
                 c.material, before, after);
    EXPECT_GT(before, 3.0) << c.material;
    EXPECT_LE(after, 1.5) << c.material;
  }
}

// A reference 20 dB above the main input at 1 kHz and 20 dB below it at 5 kHz: the EQ boosts and
// cuts by 12 dB there and no more, and leaves everything below 20 Hz and above 20 kHz alone.
TEST_F(EqCommand, GainsKeepToTheirLimitsAndTheirBand) {
  const host::Channel main = host::Noise(kFrames / 2, 3u, 0.3f);
  WriteAudio(dir / "main.wav", {main}, kRate);
  WriteAudio(dir / "sc.wav",
             {Filtered(main, {Biquad::Make(Kind::kPeak, 1000, 20, 2.0),
                              Biquad::Make(Kind::kPeak, 5000, -20, 2.0)})},
             kRate);
  const command::Result run =
      Run({(dir / "main.wav").string(), "--sidechain", (dir / "sc.wav").string(), "--eq-ir",
           (dir / "eq.wav").string(), "--eq-csv", (dir / "eq.csv").string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto rows = ReadColumns(dir / "eq.csv", 1);
  // The ISO centres are among the rows, which ascend.
  for (const double centre : {20.0, 31.5, 1000.0, 12500.0, 20000.0})
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](auto& r) { return r.first == centre; }))
        << centre;
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
  double highest = -1e9, lowest = 1e9;
  for (const auto& [hz, gain] : rows) {
    highest = std::max(highest, gain);
    lowest = std::min(lowest, gain);
    if (hz < 20.0 || hz > 20000.0) {
      EXPECT_EQ(gain, 0.0) << hz;
    }
  }
  EXPECT_EQ(highest, 12.0);
  EXPECT_EQ(lowest, -12.0);
  const auto at = [&](double hz) {
    return std::find_if(rows.begin(), rows.end(), [&](auto& r) { return r.first == hz; })->second;
  };
  EXPECT_EQ(at(1000.0), 12.0);
  EXPECT_EQ(at(5000.0), -12.0);

  // The impulse response has that magnitude.
  int rate = 0, format = 0;
  const std::vector<float> ir = ReadMono(dir / "eq.wav", &rate, &format);
  ASSERT_FALSE(ir.empty());
  EXPECT_NEAR(ResponseDb(ir, 1000.0), 12.0, 0.3);
  EXPECT_NEAR(ResponseDb(ir, 5000.0), -12.0, 0.3);
  for (const double hz : {2.0, 10.0, 15.0, 21000.0, 23000.0})
    EXPECT_NEAR(ResponseDb(ir, hz), 0.0, 0.3) << hz;
  for (const double hz : {125.0, 400.0, 2500.0, 12500.0})
    EXPECT_NEAR(ResponseDb(ir, hz), at(hz), 0.3) << hz;
}

// Of all causal filters with one magnitude, the minimum-phase one has the most energy in its
// first n taps, for every n: here more than the same magnitude with linear phase, or than the
// response played backwards.
TEST_F(EqCommand, TheImpulseResponseIsMinimumPhase) {
  const host::Channel main = Music(5u, 1.0, 0.05f);
  const auto roundTrip =
      RoundTrip(main, Filtered(main, {Biquad::Make(Kind::kLowShelf, 300, -8, 0.7),
                                      Biquad::Make(Kind::kPeak, 3000, 6, 2.0)}));
  EXPECT_LE(roundTrip.second, 1.5);
  ASSERT_GT(taps.size(), 64u);
  // The linear-phase filter of the same magnitude: the zero-phase response, centred.
  const int length = 16384;
  std::vector<FftComplex> spectrum(length);
  for (size_t n = 0; n < taps.size(); ++n) spectrum[n].re = taps[n];
  analysis::FftTransform(spectrum.data(), length, analysis::FftDirForward);
  for (FftComplex& bin : spectrum) bin = {std::hypot(bin.re, bin.im), 0.0};
  analysis::FftTransform(spectrum.data(), length, analysis::FftDirInverse);
  std::vector<double> linear(length);
  for (int n = 0; n < length; ++n)
    linear[static_cast<size_t>((n + length / 2) % length)] =
        spectrum[static_cast<size_t>(n)].re / length;
  std::vector<double> backwards(taps.rbegin(), taps.rend());
  double minimum = 0.0, linearSum = 0.0, backwardsSum = 0.0, total = 0.0;
  for (const float t : taps) total += static_cast<double>(t) * t;
  for (int n = 0; n < length; ++n) {
    const size_t i = static_cast<size_t>(n);
    if (i < taps.size()) minimum += static_cast<double>(taps[i]) * taps[i];
    linearSum += linear[i] * linear[i];
    if (i < backwards.size()) backwardsSum += backwards[i] * backwards[i];
    ASSERT_GE(minimum, linearSum - 1e-6 * total) << "tap " << n;
    ASSERT_GE(minimum, backwardsSum - 1e-6 * total) << "tap " << n;
  }
}

// A reference the same as the main input: nothing to undo, an impulse response of a unit tap
// and nothing more than rounding after it.
TEST_F(EqCommand, NoDifferenceGivesAUnitImpulse) {
  const host::Channel main = host::Noise(kRate, 4u, 0.3f);
  WriteAudio(dir / "main.wav", {main}, kRate);
  const command::Result run =
      Run({(dir / "main.wav").string(), "--sidechain", (dir / "main.wav").string(), "--eq-ir",
           (dir / "eq.wav").string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  int rate = 0, format = 0;
  const std::vector<float> ir = ReadMono(dir / "eq.wav", &rate, &format);
  ASSERT_FALSE(ir.empty());
  EXPECT_NEAR(ir[0], 1.0f, 1e-4f);
  for (size_t n = 1; n < ir.size(); ++n) ASSERT_LT(std::fabs(ir[n]), 1e-4f) << "tap " << n;
}

// The EQ reads the long-term average at third-octave smoothing unless told otherwise; the JSON
// of the same run says which.
TEST_F(EqCommand, ChoosesItsAveragingAndSmoothingUnlessGiven) {
  WriteAudio(dir / "main.wav", {host::Noise(kRate / 2, 1u, 0.3f)}, kRate);
  WriteAudio(dir / "sc.wav", {host::Noise(kRate / 2, 2u, 0.2f)}, kRate);
  const struct {
    std::vector<std::string> args;
    const char *smooth, *average;
  } cases[] = {
      {{"--eq-csv", "eq.csv"}, "1/3", "infinite"},
      {{"--eq-ir", "eq.wav"}, "1/3", "infinite"},
      {{"--eq-csv", "eq.csv", "--smooth", "off"}, "1/3", "infinite"},
      {{"--eq-csv", "eq.csv", "--smooth", "1/12"}, "1/12", "infinite"},
      {{"--eq-csv", "eq.csv", "--average", "seed"}, "1/3", "seed"},
      {{"--eq-csv", "eq.csv", "--average", "slow", "--smooth", "1"}, "1", "slow"},
      {{}, "off", "seed"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"main.wav", "--sidechain", "sc.wav", "--json", "out.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.begin(), "analyze");
    const command::Result run = Duoscope(args, dir, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json json = jsontext::Parse(ReadText(dir / "out.json"));
    EXPECT_EQ(json["settings"]["smooth"], c.smooth) << c.args.size();
    EXPECT_EQ(json["settings"]["average"], c.average) << c.args.size();
  }
}

TEST_F(EqCommand, RefusesWhatItCannotWrite) {
  WriteAudio(dir / "main.wav", {host::Noise(kRate / 4, 1u, 0.3f)}, kRate);
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--eq-ir", "eq.wav"}, "--eq-ir needs --sidechain"},
      {{"--eq-csv", "eq.csv"}, "--eq-csv needs --sidechain"},
      {{"--sidechain", "main.wav", "--eq-ir", "eq.flac"}, "name it .wav"},
      {{"--sidechain", "main.wav", "--eq-ir", "-"}, "--eq-ir"},
      {{"--sidechain", "main.wav", "--eq-ir", "same.wav", "--eq-csv", "same.wav"},
       "name the same file"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"analyze", "main.wav"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const command::Result run = Duoscope(args, dir, dir);
    EXPECT_EQ(run.exitCode, 2) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  EXPECT_EQ(command::Entries(dir), std::vector<std::string>{"main.wav"});

  // The table goes to standard output when asked.
  const command::Result out =
      Duoscope({"analyze", "main.wav", "--sidechain", "main.wav", "--eq-csv", "-"}, dir, dir);
  ASSERT_EQ(out.exitCode, 0) << out.err;
  EXPECT_EQ(out.out.rfind("frequency_hz,gain_db\n", 0), 0u);
}

}  // namespace
