// Plays whole signals through an effect instance in host blocks, as a host would, and selects
// the size of its editor.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/AudioFile.h"
#include "host/AcfHost.h"

namespace app {

// The editor's sizes as the command line names them, smallest first: the order of the
// editor's sizes.
inline constexpr std::array<const char*, 3> kEditorSizeNames = {"small", "medium", "big"};

// Selects the editor's size of that name.
bool SelectEditorSize(AcfEffect& effect, const std::string& size, std::string* error);

// Renders main (one vector per input) with an optional side-chain as long as main, blockSize
// frames at a time, into *outputs (nullptr: not kept). progress, when set, hears the fraction done
// after each block.
bool Play(AcfEffect& effect, const Channels& main, const std::vector<float>* sideChain,
          int blockSize, Channels* outputs, const std::function<void(double)>& progress,
          std::string* error);

// A bar on stderr, drawn only at a terminal and for runs longer than minSeconds; Finish clears
// it, so that whatever follows starts on a clean line.
class ProgressBar {
 public:
  ProgressBar(const std::string& label, double seconds, double minSeconds = 10.0);
  ~ProgressBar() { Finish(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Update(double fraction);
  void Finish();
  std::function<void(double)> Callback();

 private:
  std::string label;
  bool shown = false;
  int drawn = -1;  // percent last drawn
};

}  // namespace app
