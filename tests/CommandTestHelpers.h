// Runs the built `duoscope` program as a user would and writes the audio files it reads.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/HostHarness.h"

extern char** environ;

namespace command {

namespace fs = std::filesystem;

// The rate of the files the tests write, where a test needs no other.
inline constexpr int kRate = 48000;

struct Result {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs duoscope with args in the folder cwd (empty: this one), this environment and the
// NAME=value entries of env; stdout and stderr are kept in files of scratch, a folder of the
// test's own.
inline Result Duoscope(const std::vector<std::string>& args, const fs::path& scratch,
                       const fs::path& cwd = {}, const std::vector<std::string>& env = {}) {
  std::vector<std::string> all = {DUOSCOPE_APP_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(all.size() + 1);
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string outPath = (scratch / "stdout.txt").string();
  const std::string errPath = (scratch / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<std::string> extra = env;
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  for (auto& e : extra) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  Result run;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = ReadText(outPath);
  run.err = ReadText(errPath);
  fs::remove(outPath);
  fs::remove(errPath);
  return run;
}

inline void WriteAudio(const fs::path& path, const host::Signal& channels, int sampleRate,
                       int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = static_cast<int>(channels.size());
  info.format = format;
  SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(sf, nullptr) << path << ": " << sf_strerror(nullptr);
  std::vector<float> interleaved(channels[0].size() * channels.size());
  for (size_t i = 0; i < channels[0].size(); ++i)
    for (size_t c = 0; c < channels.size(); ++c)
      interleaved[i * channels.size() + c] = channels[c][i];
  sf_writef_float(sf, interleaved.data(), static_cast<sf_count_t>(channels[0].size()));
  sf_close(sf);
}

// A fresh folder of the running test's own under the system's temporary folder, named
// PREFIX-PID-TEST; the caller removes it.
inline fs::path FreshTestFolder(const std::string& prefix) {
  fs::path dir =
      fs::temp_directory_path() / (prefix + "-" + std::to_string(getpid()) + "-" +
                                   testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The files and folders directly inside dir, by name.
inline std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// One row of the curves' CSV (`--csv`): the frequency and the three curves' levels.
struct CurveRow {
  double hz, signal, sc, diff;
};

// The rows of a curves CSV file, whose header line and fields it checks.
inline std::vector<CurveRow> ReadCurvesCsv(const fs::path& path) {
  std::istringstream text(ReadText(path));
  std::string line;
  std::getline(text, line);
  EXPECT_EQ(line, "frequency_hz,signal_db,sc_signal_db,diff_db") << path;
  std::vector<CurveRow> rows;
  while (std::getline(text, line)) {
    CurveRow r{};
    EXPECT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf", &r.hz, &r.signal, &r.sc, &r.diff), 4)
        << line;
    rows.push_back(r);
  }
  return rows;
}

}  // namespace command
