/*
 * Decides where each output goes, then writes them as a group. ResolveOutput follows links and
 * classifies the place as a file or a stream without writing anything; its Output is then queued
 * in an OutputBatch by AddBytes or AddAudio. Commit works in three stages: every file into a
 * temporary, the renames, and last the streams. Streams come last because bytes sent to them
 * cannot be taken back.
 */
#include "app/Outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/ExitCodes.h"

namespace app {

namespace {

namespace fs = std::filesystem;

// Links followed at most, as the kernel does.
constexpr int kMaxLinks = 40;

// The output as the user named it, for messages.
std::string Label(const Output& output) {
  return (output.option.empty() ? "" : output.option + " ") + output.given;
}

std::string Reason(int error) {
  return std::strerror(error);
}

// Why a regular file cannot be made at path (its folder), empty when it can.
std::string FolderProblem(const fs::path& path) {
  const fs::path parent = path.parent_path();
  // A bare name such as "out.json" has no parent, so the current folder is checked.
  const fs::path folder = parent.empty() ? fs::path(".") : parent;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return "no folder " + folder.string();
  // Write permission on the folder matters even for an existing file, since the temporary is
  // created there and renamed within it.
  if (access(folder.c_str(), W_OK) != 0) return "folder " + folder.string() + " not writable";
  return {};
}

// Writes all bytes to an open descriptor; false with errno set.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part of the bytes, so the loop resumes after those done; a signal that
    // interrupts it before any are taken just repeats the call.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool ResolveOutput(const std::string& option, const std::string& given, bool streamable,
                   Output* output, std::string* error, int* code) {
  output->option = option;
  output->given = given;
  // Fills *code and *error and returns false, so each refusal is a single return statement.
  const auto refuse = [&](int exitCode, const std::string& reason) {
    *code = exitCode;
    *error = (option.empty() ? "" : option + " ") + given + ": " + reason;
    return false;
  };
  const char* streamsOnly = "audio is written only to a file (libsndfile seeks to finish it)";
  if (given == "-") {
    if (!streamable) return refuse(kExitUsage, streamsOnly);
    output->kind = Output::Kind::kStream;
    // An empty path marks standard output; Commit tests for it.
    output->path.clear();
    return true;
  }
  if (given.empty()) return refuse(kExitUsage, "an empty name");
  // A link writes the file it names; a chain of links is followed to its end.
  fs::path path = given;
  // Each turn examines one path and either settles it or moves to a link's target. Forty links are
  // followed; the forty-first is refused, which also ends a loop of links.
  for (int links = 0;; ++links) {
    struct stat info {};
    // lstat looks at the link itself, not its target. The link has to be resolved here, because a
    // rename onto its name would replace the link instead of the file it names.
    if (lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) return refuse(kExitCannotWrite, Reason(errno));
      // A new file, where its folder allows one.
      const std::string problem = FolderProblem(path);
      if (!problem.empty())
        return refuse(kExitCannotWrite,
                      (path == given ? "" : "links to " + path.string() + ": ") + problem);
      output->kind = Output::Kind::kFile;
      output->path = path.string();
      return true;
    }
    if (S_ISLNK(info.st_mode)) {
      if (links >= kMaxLinks) return refuse(kExitCannotWrite, "too many levels of links");
      std::error_code ec;
      const fs::path target = fs::read_symlink(path, ec);
      if (ec) return refuse(kExitCannotWrite, ec.message());
      // A relative target counts from the link's own folder: out/latest.json linking to run1.json
      // becomes out/run1.json.
      path = target.is_absolute() ? target : path.parent_path() / target;
      continue;
    }
    if (S_ISREG(info.st_mode)) {
      const std::string problem = FolderProblem(path);
      if (!problem.empty()) return refuse(kExitCannotWrite, problem);
      output->kind = Output::Kind::kFile;
      output->path = path.string();
      return true;
    }
    // These are written in place, since a rename would put a regular file where the FIFO or device
    // was.
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
      if (!streamable)
        return refuse(kExitUsage, std::string(S_ISFIFO(info.st_mode) ? "a FIFO" : "a device") +
                                      "; " + streamsOnly);
      output->kind = Output::Kind::kStream;
      output->path = path.string();
      return true;
    }
    if (S_ISDIR(info.st_mode)) return refuse(kExitCannotWrite, "is a folder");
    return refuse(kExitCannotWrite,
                  "is not a file (" +
                      std::string(S_ISBLK(info.st_mode) ? "a block device" : "a socket") + ")");
  }
}

void OutputBatch::AddBytes(const Output& output, std::string bytes) {
  Item item;
  item.output = output;
  item.bytes = std::move(bytes);
  items.push_back(std::move(item));
}

// Only the address of channels is kept, so they must stay alive and unchanged until Commit. The
// output must be a kFile, because the stream stage writes only bytes.
void OutputBatch::AddAudio(const Output& output, const Channels& channels, double sampleRate,
                           int format) {
  Item item;
  item.output = output;
  item.channels = &channels;
  item.sampleRate = sampleRate;
  item.format = format;
  items.push_back(std::move(item));
}

bool OutputBatch::Commit(std::string* error) {
  // A non-empty temp marks a temporary that may still be on disk; items without one are passed
  // over.
  const auto removeTemps = [&] {
    std::error_code ec;
    for (Item& item : items) {
      if (!item.temp.empty()) fs::remove(item.temp, ec);
      item.temp.clear();
    }
  };
  // Every file into its temporary first.
  for (Item& item : items) {
    if (item.output.kind != Output::Kind::kFile) continue;
    // The same folder means the same file system, so the rename replaces the file in one step
    // without copying.
    item.temp = item.output.path + ".tmp";
    std::string reason;
    bool written = false;
    if (item.channels != nullptr) {
      written = WriteAudioFile(item.temp, *item.channels, item.sampleRate, item.format, &reason);
      // The reason without the temporary's name.
      if (const size_t colon = reason.find(": "); !written && colon != std::string::npos)
        reason = reason.substr(colon + 2);
    } else {
      const int fd = open(item.temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      written = fd >= 0 && WriteAll(fd, item.bytes);
      // errno is read before close, which could overwrite it.
      if (!written) reason = Reason(errno);
      // close can report a write error that came late, so its result counts too. It runs even
      // after a failed write, but then the first reason is kept.
      if (fd >= 0 && close(fd) != 0 && written) {
        written = false;
        reason = Reason(errno);
      }
    }
    if (!written) {
      *error = Label(item.output) + ": cannot write (" + reason + ")";
      removeTemps();
      return false;
    }
  }
  for (Item& item : items) {
    if (item.output.kind != Output::Kind::kFile) continue;
    std::error_code ec;
    fs::rename(item.temp, item.output.path, ec);
    if (ec) {
      *error = Label(item.output) + ": " + ec.message();
      removeTemps();
      return false;
    }
    item.temp.clear();
  }
  // Then the streams, in place.
  for (const Item& item : items) {
    if (item.output.kind != Output::Kind::kStream) continue;
    const bool toStdout = item.output.path.empty();
    // write bypasses stdio's buffer, so text already printed has to go out first to keep its
    // order.
    std::fflush(stdout);
    // Without O_CREAT, a FIFO or device that has vanished since it was resolved is an error, not a
    // new file. O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd =
        toStdout ? STDOUT_FILENO : open(item.output.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    bool written = fd >= 0 && WriteAll(fd, item.bytes);
    int failure = written ? 0 : errno;
    // Standard output stays open, as it belongs to the whole process.
    if (fd >= 0 && !toStdout && close(fd) != 0 && written) {
      written = false;
      failure = errno;
    }
    if (!written) {
      *error = Label(item.output) + ": cannot write (" + Reason(failure) + ")";
      return false;
    }
  }
  return true;
}

}  // namespace app
