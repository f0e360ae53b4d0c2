/*
 * Shows the effect's editor while the input files loop through the effect. RunView reads the
 * files, sets up the effect and its window, and starts an AudioPlayer, which pulls blocks from a
 * LoopingSource either in JACK's callback or in a thread of its own. The window then runs on the
 * calling thread until it ends or a signal sets stopRequested. The settings and sample rate are
 * set before the audio starts, and the audio must stop before the effect and the source go away.
 */
#include "app/View.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/AudioFile.h"
#include "app/ExitCodes.h"
#include "app/Inputs.h"
#include "app/Play.h"
#include "host/EditorWindow.h"

namespace app {

namespace {

// Frames per block when no JACK server sets the size; at 48000 Hz a block lasts about 10.7 ms.
constexpr int kClockedBlock = 512;

// Global because a signal handler gets no context argument, and atomic because the handler may
// interrupt any code.
std::atomic<bool> stopRequested{false};

int Fail(const std::string& message, int code = kExitFailed) {
  std::fprintf(stderr, "duoscope: %s\n", message.c_str());
  return code;
}

// The files as the effect hears them, looping: the side-chain follows the main file, cut at its
// end or followed by silence.
class LoopingSource {
 public:
  // The main file is moved in before the body runs, so the body can size the side-chain by its
  // length. The side-chain file is only read here and need not outlive the constructor.
  LoopingSource(AudioFile mainFile, const AudioFile* sideChainFile) : main(std::move(mainFile)) {
    // Without a side-chain file, silence: what a host feeds an input it leaves unconnected.
    sideChain = sideChainFile ? SideChainFor(*sideChainFile, main.NumFrames())
                              : std::vector<float>(static_cast<size_t>(main.NumFrames()));
  }

  int NumChannels() const { return static_cast<int>(main.channels.size()); }
  double SampleRate() const { return main.sampleRate; }

  // Renders the next frames through the effect into outputs (one per main channel). Audio
  // thread: no allocation.
  void Render(AcfEffect& effect, float* const* outputs, int frames) {
    const int length = main.NumFrames();
    const int channels = NumChannels();
    int done = 0;
    while (done < frames) {
      // Each pass ends at the block's end or the file's end, whichever comes first. With 1000
      // frames, position 900 and a block of 512, it renders 100 frames, wraps to 0, then renders
      // 412.
      const int n = std::min(frames - done, length - position);
      // Two entries, so the source supports at most two main channels.
      const float* in[2] = {};
      float* out[2] = {};
      for (int c = 0; c < channels; ++c) {
        in[c] = main.channels[static_cast<size_t>(c)].data() + position;
        out[c] = outputs[c] + done;
      }
      effect.Render(in, channels, sideChain.empty() ? nullptr : sideChain.data() + position, out,
                    channels, n, true);
      done += n;
      position = (position + n) % length;
    }
  }

 private:
  AudioFile main;
  std::vector<float> sideChain;
  // The next frame to play, kept below the file's length. Render alone changes it, so only one
  // thread may render at a time.
  int position = 0;
};

// The audio: a JACK client when a server runs, else a thread that clocks the files in real time.
class AudioPlayer {
 public:
  AudioPlayer(AcfEffect& fx, LoopingSource& src) : effect(fx), source(src) {}
  ~AudioPlayer() { Stop(); }

  enum class JackStart { kStarted, kNoServer, kOtherRate };

  // Connects to a running JACK server. A server at another rate than the files' is left alone:
  // played at its rate, the files would sound too fast or too slow.
  JackStart StartJack() {
    // Both handlers do nothing, which keeps libjack's own messages off the terminal; RunView
    // reports the outcome in one line instead.
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    jack_status_t status{};
    client = jack_client_open("OV Duoscope", JackNoStartServer, &status);
    if (!client) return JackStart::kNoServer;
    jackRate = jack_get_sample_rate(client);
    // jackRate keeps its value after Abandon, so the caller can still name the server's rate.
    if (jackRate != source.SampleRate()) {
      Abandon();
      return JackStart::kOtherRate;
    }
    for (int c = 0; c < source.NumChannels(); ++c) {
      const std::string name = "out_" + std::to_string(c + 1);
      ports.push_back(
          jack_port_register(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
      if (!ports.back()) return Abandon();
    }
    // The rate has to be set before jack_activate, since Process may run from that moment on.
    effect.SetSampleRate(jackRate);
    jack_set_process_callback(client, Process, this);
    if (jack_activate(client) != 0) return Abandon();
    // JACK makes connections only for an active client, so this follows the activation.
    ConnectToPlayback();
    return JackStart::kStarted;
  }

  void StartClocked() {
    effect.SetSampleRate(source.SampleRate());
    clocked = std::thread([this] { Clock(); });
  }

  // Can be called repeatedly: the client is cleared once closed, and a joined thread is no longer
  // joinable. RunView calls it, and the destructor calls it again.
  void Stop() {
    if (client) {
      jack_deactivate(client);
      jack_client_close(client);
      client = nullptr;
    }
    // Set before the join, because Clock leaves its loop only when it sees the flag; the join may
    // wait for the block in progress.
    stop = true;
    if (clocked.joinable()) clocked.join();
  }

  double JackRate() const { return jackRate; }

 private:
  // Undoes a partly made connection. It reports kNoServer, so a failure to register ports or
  // activate also ends in clocked playback.
  JackStart Abandon() {
    jack_client_close(client);
    client = nullptr;
    ports.clear();
    return JackStart::kNoServer;
  }

  static int Process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<AudioPlayer*>(arg);
    float* outputs[2] = {};
    // Buffers are fetched in every callback, since JACK does not promise the same addresses from
    // one cycle to the next.
    for (size_t c = 0; c < self->ports.size(); ++c)
      outputs[c] = static_cast<float*>(jack_port_get_buffer(self->ports[c], frames));
    self->source.Render(self->effect, outputs, static_cast<int>(frames));
    return 0;
  }

  void ConnectToPlayback() {
    const char** playback = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                           JackPortIsPhysical | JackPortIsInput);
    if (!playback) return;
    // The list ends with a null pointer, so the loop stops at whichever runs out first, our ports
    // or the playback ports.
    for (size_t c = 0; c < ports.size() && playback[c]; ++c)
      jack_connect(client, jack_port_name(ports[c]), playback[c]);
    // A mono file plays on both sides.
    if (ports.size() == 1 && playback[0] && playback[1])
      jack_connect(client, jack_port_name(ports[0]), playback[1]);
    jack_free(playback);
  }

  void Clock() {
    // The rendered audio lands here and is overwritten by the next block; rendering serves to keep
    // the editor fed.
    std::vector<std::vector<float>> buffers(static_cast<size_t>(source.NumChannels()),
                                            std::vector<float>(kClockedBlock));
    float* outputs[2] = {};
    for (size_t c = 0; c < buffers.size(); ++c) outputs[c] = buffers[c].data();
    const auto start = std::chrono::steady_clock::now();
    const double blockSeconds = kClockedBlock / source.SampleRate();
    // Block n waits until n block lengths after the start, not one length after the previous
    // wake-up, so late wake-ups do not add up to drift.
    for (long block = 1; !stop; ++block) {
      source.Render(effect, outputs, kClockedBlock);
      std::this_thread::sleep_until(
          start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(blockSeconds * static_cast<double>(block))));
    }
  }

  AcfEffect& effect;
  LoopingSource& source;
  jack_client_t* client = nullptr;
  std::vector<jack_port_t*> ports;
  double jackRate = 0.0;
  std::thread clocked;
  std::atomic<bool> stop{false};
};

}  // namespace

int RunView(const AcfModule& module, const ViewOptions& options) {
  std::string error;
  Inputs inputs;
  if (!ReadInputs(options.mainPath, options.sideChainPath, &inputs, &error))
    return Fail(error, kExitBadInput);
  // Refers into inputs and is moved from when the source is built, so it must not be read after
  // that.
  AudioFile& main = inputs.main;

  if (!ChannelFitsInputs(options.settings, static_cast<int>(main.channels.size()), &error))
    return Fail(error, kExitUsage);
  const AcfComponentDescription* component =
      module.ComponentForInputs(static_cast<int>(main.channels.size()));
  if (!component) return Fail(module.Path() + ": no configuration for " + options.mainPath);
  AcfEffect effect(module, component->pluginId);
  if (!effect.Valid()) return Fail(module.Path() + ": cannot create the effect");
  if (!ApplySettings(effect, options.settings, &error)) return Fail(error);

  if (!options.editorSize.empty() && !SelectEditorSize(effect, options.editorSize, &error))
    return Fail(error);

  EditorWindow::Options windowOptions;
  windowOptions.title = module.Plugin().effectName;
  if (options.printSizes)
    windowOptions.onResize = [](int w, int h) {
      std::printf("window %dx%d\n", w, h);
      // Flushed so that a program reading through a pipe sees each size at once.
      std::fflush(stdout);
    };
  EditorWindow window(effect.Table(), effect.Raw(), windowOptions);
  if (!window.Valid()) return Fail("cannot open the editor's window (no X display?)");

  // Declared after the effect, and the player after the source: destruction runs in reverse, so
  // the player stops before what it uses is gone.
  LoopingSource source(std::move(main), inputs.hasSideChain ? &inputs.sideChain : nullptr);
  AudioPlayer player(effect, source);
  switch (player.StartJack()) {
    case AudioPlayer::JackStart::kStarted:
      std::fprintf(stderr, "duoscope: playing to JACK at %g Hz, looping\n", player.JackRate());
      break;
    case AudioPlayer::JackStart::kOtherRate:
      player.StartClocked();
      std::fprintf(
          stderr,
          "duoscope: the JACK server runs at %g Hz, the files at %g Hz: they play in real time "
          "without sound, looping\n",
          player.JackRate(), source.SampleRate());
      break;
    case AudioPlayer::JackStart::kNoServer:
      player.StartClocked();
      std::fprintf(
          stderr, "duoscope: no JACK server: the files play in real time without sound, looping\n");
      break;
  }

  // Cleared before the handlers are installed, so that an early signal is not wiped out.
  stopRequested = false;
  std::signal(SIGINT, [](int) { stopRequested = true; });
  std::signal(SIGTERM, [](int) { stopRequested = true; });
  window.Run(&stopRequested);
  // The audio stops before the effect (declared first) is destroyed.
  player.Stop();
  return kExitOk;
}

}  // namespace app
