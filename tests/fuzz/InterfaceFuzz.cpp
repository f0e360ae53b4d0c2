// Fuzz target: the module's interface driven by a byte stream. Each input is one session of
// an instance: sample rates, channel configuration and connections, blocks of 0 to 100000
// frames, bypass and transport flips, host parameter changes by ID (set, or queued as the audio
// thread does) and chunk calls, in any order. Whatever happens, every rendered main input
// reaches its output unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "framework/plugin/AcfInterface.h"

namespace {

constexpr int kMaxFrames = 100000;

// The bytes of one input, read front to back; zeros once they run out.
class Stream {
 public:
  Stream(const uint8_t* data, size_t size) : data(data), size(size) {}
  bool Done() const { return at >= size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint32_t Word() {
    return Byte() | (Byte() << 8) | (Byte() << 16) | (static_cast<uint32_t>(Byte()) << 24);
  }
  double Rate() {
    const double rates[] = {0.0,     -1.0,     8000.0, 44100.0,           48000.0,
                            96000.0, 384000.0, 1e12,   __builtin_nan(""), 1.0,
                            31.9e6};
    return rates[Byte() % (sizeof(rates) / sizeof(rates[0]))];
  }

 private:
  const uint8_t* data;
  size_t size;
  size_t at = 0;
};

struct Buffers {
  std::vector<float> in[3];
  std::vector<float> out[2];
  Buffers() {
    for (auto& b : in) b.assign(kMaxFrames, 0.0f);
    for (auto& b : out) b.assign(kMaxFrames, 0.0f);
  }
};

// One configuration the module registers, and its effect table.
struct Configuration {
  const AcfComponentDescription* component = nullptr;
  const AcfEffectInterface* table = nullptr;
};

// The module's configurations and state chunk ID, as its entry points describe them.
struct Module {
  std::vector<Configuration> configurations;
  uint32_t chunkId = 0;

  Module() {
    const AcfPluginDescription* plugin = nullptr;
    if (ACFStartup() != ACF_OK || ACFRegisterPlugin(&plugin) != ACF_OK) __builtin_trap();
    chunkId = plugin->productId;
    for (int32_t i = 0; i < plugin->numComponents; ++i) {
      Configuration c;
      if (ACFRegisterComponent(i, &c.component) != ACF_OK ||
          ACFGetClassFactory(c.component->pluginId, &c.table) != ACF_OK)
        __builtin_trap();
      configurations.push_back(c);
    }
    if (configurations.empty()) __builtin_trap();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Module* module = new Module();
  static Buffers* buffers = new Buffers();
  Stream s(data, size);
  const Configuration& configuration =
      module->configurations[s.Byte() % module->configurations.size()];
  const AcfEffectInterface* table = configuration.table;
  AcfInstance* instance = table->create();
  if (instance == nullptr) return 0;
  const char* ids[] = {ACF_MASTER_BYPASS_ID, "1", "2", "3", "4", "5", "6", "",
                       "MasterBypass",       "7", "8", "9", "10"};
  constexpr size_t kIds = std::size(ids);
  std::vector<uint8_t> chunk(64);
  bool playing = false;

  for (int step = 0; step < 64 && !s.Done(); ++step) {
    switch (s.Byte() % 6) {
      case 0:
        table->setSampleRate(instance, s.Rate());
        break;
      case 1: {
        const int frames = static_cast<int>(s.Word() % (kMaxFrames + 1));
        const int numInputs = s.Byte() % 4;
        const int numOutputs = s.Byte() % 4;
        const uint8_t connections = s.Byte();
        const float* in[3] = {};
        float* out[3] = {};
        for (int c = 0; c < 3; ++c) {
          in[c] = (connections >> c) & 1 ? buffers->in[c % 3].data() : nullptr;
          out[c] = (connections >> (3 + c)) & 1 ? buffers->out[c % 2].data() : nullptr;
        }
        // A little signal of the input's own, and sometimes a non-finite sample.
        const float value = static_cast<float>(s.Byte()) / 128.0f - 1.0f;
        for (int c = 0; c < 3; ++c) {
          std::fill(buffers->in[c].begin(), buffers->in[c].begin() + frames, value * (c + 1) / 3);
          if (frames > 0 && (connections & 0x80)) buffers->in[c][frames / 2] = __builtin_nanf("");
        }
        const AcfRenderContext context = AcfMakeRenderContext(
            in, std::min(numInputs, 2), (connections & 0x40) ? buffers->in[2].data() : nullptr, out,
            std::min(numOutputs, 2), frames, playing);
        table->render(instance, &context);
        // With every main input of the configuration given, each output passed its input.
        const int mains = std::min<int>(context.numInputs, configuration.component->numInputs);
        bool allGiven = true;
        for (int c = 0; c < mains; ++c) allGiven = allGiven && in[c] != nullptr;
        for (int c = 0; allGiven && c < std::min<int>(mains, context.numOutputs); ++c)
          if (out[c] && std::memcmp(out[c], in[c], sizeof(float) * static_cast<size_t>(frames)))
            __builtin_trap();
        break;
      }
      case 2:
        playing = !playing;
        break;
      case 3: {
        // An odd value is queued as the audio thread does, an even one set as a host thread.
        const char* id = ids[s.Byte() % kIds];
        const uint8_t value = s.Byte();
        if (value & 1)
          table->queueParameterNormalized(instance, id, value / 255.0);
        else
          table->setParameterNormalized(instance, id, value / 255.0);
        break;
      }
      case 4: {
        const uint32_t id = s.Byte() % 2 ? module->chunkId : s.Word();
        const uint32_t length = s.Byte() % chunk.size();
        for (uint32_t i = 0; i < length; ++i) chunk[i] = s.Byte();
        table->setChunk(instance, id, chunk.data(), length);
        int32_t equal = 0;
        table->compareChunk(instance, id, chunk.data(), length, &equal);
        uint32_t stateSize = 0;
        table->getChunkSize(instance, id, &stateSize);
        table->getChunk(instance, id, chunk.data(), static_cast<uint32_t>(chunk.size()));
        break;
      }
      case 5: {
        AcfParameterInfo info{};
        double value = 0.0;
        char text[32];
        table->getParameterInfo(instance, static_cast<int32_t>(s.Byte()) - 2, &info);
        table->getParameterNormalized(instance, ids[s.Byte() % kIds], &value);
        table->getParameterText(instance, ids[s.Byte() % kIds], s.Byte() / 200.0, text,
                                static_cast<int32_t>(s.Byte() % 33));
        break;
      }
    }
  }
  table->destroy(instance);
  return 0;
}
