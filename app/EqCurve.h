// The equaliser that undoes a difference curve: the gain that makes the main input sound like
// the side-chain reference, as a table of gains and as a minimum-phase impulse response for a
// convolver.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace app {

class EqCurve {
 public:
  // Boosts and cuts are limited to this.
  static constexpr double kLimitDb = 12.0;
  // The band the curve acts on; outside it the gain is 0 dB. The gain fades in over the sixth
  // of an octave inside each end, so the response has no step there.
  static constexpr double kLowHz = 20.0;
  static constexpr double kHighHz = 20000.0;
  static constexpr double kFadeOctaves = 1.0 / 6.0;
  static constexpr int kMaxTaps = 8192;
  // The nominal ISO third-octave centres from 20 Hz to 20 kHz.
  static constexpr std::array<double, 31> kIsoCentresHz = {
      20,   25,   31.5, 40,   50,   63,    80,    100,   125,  160,  200,
      250,  315,  400,  500,  630,  800,   1000,  1250,  1600, 2000, 2500,
      3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};

  // From the difference curve's points (hz ascending, diff in dB as main over side-chain); a
  // point whose frequency is not above 0 or whose difference is not a number is left out.
  EqCurve(const std::vector<double>& hz, const std::vector<double>& diffDb);

  // Takes a difference that remains after the EQ (measured at the same points) off its gains,
  // within the limits, where the gain is not faded. The remainder is first averaged over a band
  // of the given width in octaves around each point: a measurement smoothed that wide does not
  // see finer detail, and correcting it would only add noise.
  void Correct(const std::vector<double>& hz, const std::vector<double>& remainingDb,
               double octaves);

  // The gain at hz: minus the difference, limited, read linearly in log frequency between the
  // points (the first and last held beyond them), faded out at the band's ends.
  double GainDbAt(double hz) const;

  // "frequency_hz,gain_db" rows at the given points and at the ISO centres up to the last of
  // them, in ascending frequency.
  std::string Csv(const std::vector<double>& pointsHz) const;

  // The minimum-phase impulse response of the curve at sampleRate, at most kMaxTaps long.
  std::vector<float> Impulse(double sampleRate) const;

 private:
  std::vector<double> logHz;  // log2 of each point's frequency
  std::vector<double> gainDb;
};

}  // namespace app
