// Which blocks the effect may skip as silent.
#include <gtest/gtest.h>

#include <string>

#include "effect/Duoscope.h"
#include "utils/BufferStats.h"

namespace {

// Runs the effect's silence rule over a table of hand-built buffer lists and checks the verdict
// for each row. A row holds two lists, the inputs and the previous outputs, and Silent hands both
// to the rule with utils::IsAllZero as the test for one buffer. The buffer kinds put a sample on
// either side of the threshold, and the list lengths vary to show which pairs the rule looks at.
enum BufferKind { kEmpty, kSilent, kLoud, kTiny, kThreshold };

WDL_TypedBuf<double> Make(BufferKind kind) {
  WDL_TypedBuf<double> b;
  if (kind == kEmpty) return b;
  // Relies on Resize leaving the 64 samples at zero: at most one is written afterwards, and none
  // for kSilent.
  b.Resize(64);
  if (kind == kLoud) b[63] = -0.5;
  if (kind == kTiny) b[10] = 2e-16;       // above the threshold: signal
  if (kind == kThreshold) b[10] = 1e-16;  // exactly at it: still silence
  return b;
}

BufferList List(std::initializer_list<BufferKind> kinds) {
  BufferList list;
  for (BufferKind k : kinds) list.push_back(Make(k));
  return list;
}

// The effect's rule on two lists of buffers, as the render applies it to its channels.
bool Silent(const BufferList& a, const BufferList& b) {
  const auto quiet = [](const WDL_TypedBuf<double>& buf) { return utils::IsAllZero(buf); };
  return effect::Duoscope::IsSilentByRule(a.data(), static_cast<int>(a.size()), b.data(),
                                          static_cast<int>(b.size()), quiet);
}

struct SilenceCase {
  const char* name;
  BufferList a;
  BufferList b;
  bool silent;
};

// An empty list on either side gives false, while lists holding empty buffers give true. At most
// two pairs count: a loud third pair still passes as silent.
TEST(AllBuffersSilent, Cases) {
  const SilenceCase cases[] = {
      {"both empty lists", {}, {}, false},
      {"B empty", List({kSilent}), {}, false},
      {"A empty", {}, List({kSilent}), false},
      {"one silent pair", List({kSilent}), List({kSilent}), true},
      {"empty buffers are quiet", List({kEmpty}), List({kEmpty}), true},
      {"loud input", List({kLoud}), List({kSilent}), false},
      {"loud previous output", List({kSilent}), List({kLoud}), false},
      {"second pair not examined when B has one", List({kSilent, kLoud}), List({kSilent}), true},
      {"second pair examined", List({kSilent, kLoud}), List({kSilent, kSilent}), false},
      {"second output loud", List({kSilent, kSilent}), List({kSilent, kLoud}), false},
      {"two silent pairs", List({kSilent, kSilent}), List({kSilent, kSilent}), true},
      {"third pair never examined", List({kSilent, kSilent, kLoud}),
       List({kSilent, kSilent, kLoud}), true},
      {"just above 1e-16 is signal", List({kTiny}), List({kSilent}), false},
      {"1e-16 itself is silence", List({kThreshold}), List({kThreshold}), true},
  };
  for (const SilenceCase& c : cases) EXPECT_EQ(Silent(c.a, c.b), c.silent) << c.name;
}

}  // namespace
