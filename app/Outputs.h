// Where the command line's outputs go, and writing them all or none: a regular file is written
// beside itself and renamed over, a symbolic link writes the file it names the same way, and
// standard output ("-"), a FIFO or a character device is written in place, after every file.
// Nothing that is not a regular file is ever replaced.
#pragma once

#include <string>
#include <vector>

#include "app/AudioFile.h"

namespace app {

struct Output {
  enum class Kind { kFile, kStream };
  std::string option;  // the option that named it, e.g. "--json"
  std::string given;   // as the user wrote it
  Kind kind = Kind::kFile;
  // kFile: the regular file to create or replace (a link's target); kStream: the FIFO or device,
  // empty for standard output.
  std::string path;
};

// Where an output named given by option goes. Only a streamable output may go to standard
// output, a FIFO or a character device. False with a one-line reason in *error and the exit
// code in *code: kExitUsage for what the option cannot take, kExitCannotWrite for a place that
// cannot be written.
bool ResolveOutput(const std::string& option, const std::string& given, bool streamable,
                   Output* output, std::string* error, int* code);

// A group of outputs written all or nothing: Commit writes every file into a temporary beside it,
// renames them all over their files once each is complete, then writes the streams. When a file
// cannot be written, no temporary is left and no file has been replaced.
class OutputBatch {
 public:
  void AddBytes(const Output& output, std::string bytes);
  // Audio in a file's own format; only a file (libsndfile seeks to finish its header).
  void AddAudio(const Output& output, const Channels& channels, double sampleRate, int format);
  // False with a one-line reason in *error.
  bool Commit(std::string* error);

 private:
  struct Item {
    Output output;
    std::string bytes;
    const Channels* channels = nullptr;
    double sampleRate = 0.0;
    int format = 0;
    std::string temp;
  };
  std::vector<Item> items;
};

}  // namespace app
