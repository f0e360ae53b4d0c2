// The help button: a click starts the desktop's viewer with the file as its one argument,
// exactly as given, without a shell; without a viewer nothing changes. The viewer here is a
// stand-in script on PATH that records each run's arguments.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "editor/IHelpButtonControl.h"
#include "tests/EditorTestHelpers.h"

namespace {

// The script below spells this name out again in its own text, so a change here must be made there
// too. Otherwise the script's runs land outside the folder the tests watch.
constexpr const char* kLogVariable = "DUOSCOPE_TEST_VIEWER_LOG";

// Each run writes its argument count and arguments, each ended by a NUL byte, into a file of
// its own in the log folder, renamed to *.run once complete.
constexpr const char* kStandInViewer = R"(#!/bin/sh
part=$(mktemp "$DUOSCOPE_TEST_VIEWER_LOG/part.XXXXXX") || exit 1
{ printf '%s\000' "$#"; for a in "$@"; do printf '%s\000' "$a"; done; } > "$part"
mv "$part" "$part.run"
)";

// An environment variable set for a scope, restored after it.
class ScopedVariable {
 public:
  // The old value is copied before setenv runs, because the pointer from getenv may stop being
  // valid once the variable changes. The name is kept as a bare pointer, so it must outlive the
  // object, as a string literal does.
  ScopedVariable(const char* nameArg, const std::string& value) : name(nameArg) {
    if (const char* old = getenv(name)) previous = old, hadValue = true;
    setenv(name, value.c_str(), 1);
  }
  // A variable that did not exist is removed again, since an empty value is not the same as an
  // unset one.
  ~ScopedVariable() {
    if (hadValue)
      setenv(name, previous.c_str(), 1);
    else
      unsetenv(name);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name;
  std::string previous;
  bool hadValue = false;
};

std::string PathWithFirst(const std::filesystem::path& dir) {
  const char* old = getenv("PATH");
  return dir.string() + ":" + (old ? old : "/usr/bin:/bin");
}

using ViewerRun = std::vector<std::string>;  // the arguments of one run

// The runs recorded in dir, once at least `expected` are there or after 5 s.
std::vector<ViewerRun> WaitForRuns(const std::filesystem::path& dir, size_t expected) {
  std::vector<std::filesystem::path> files;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    // Each pass lists the folder afresh, so a file seen earlier is not counted twice.
    files.clear();
    // A run still being written is named like part.ab12cd and is passed over; after the rename it
    // is part.ab12cd.run and complete.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().extension() == ".run") files.push_back(entry.path());
    // A timeout is not reported here: the caller gets fewer runs than it asked for and its
    // comparison fails. Once enough runs are there, later ones are not waited for.
    if (files.size() >= expected || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<ViewerRun> runs;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> fields;
    // The bytes "1", NUL, "/a.pdf", NUL give the fields 1 and /a.pdf. An empty argument still has
    // its NUL, so it becomes an empty field instead of vanishing.
    for (size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos;
         start = end + 1)
      fields.push_back(bytes.substr(start, end - start));
    // An ASSERT would not compile in a function that returns a value, so the check is followed by
    // a skip that protects fields[0].
    EXPECT_FALSE(fields.empty()) << file;
    if (fields.empty()) continue;
    EXPECT_EQ(fields[0], std::to_string(fields.size() - 1)) << "argument count of " << file;
    runs.emplace_back(fields.begin() + 1, fields.end());
  }
  // Directory order is unspecified, so the runs are not necessarily in the order of the clicks.
  return runs;
}

class HelpButtonTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path viewer = bin.Path() / "xdg-open";
    // The temporary stream closes at the end of this statement, so the script is fully written
    // before it is made executable and run.
    std::ofstream(viewer) << kStandInViewer;
    ASSERT_EQ(chmod(viewer.c_str(), 0755), 0) << std::strerror(errno);
  }

  // A fresh log folder for the stand-in's runs.
  std::filesystem::path NewLog(const std::string& name) {
    std::filesystem::path dir = logs.Path() / name;
    std::filesystem::create_directories(dir);
    // emplace first destroys the earlier ScopedVariable, which restores the outer value, and then
    // saves that value again. Repeated calls in one test therefore do not nest.
    log.emplace(kLogVariable, dir.string());
    return dir;
  }

  editortest::TempDir bin;
  editortest::TempDir logs;
  // This must come after bin, whose path it reads. Destruction runs in reverse, so the variables
  // are restored before the folders go.
  ScopedVariable path{"PATH", PathWithFirst(bin.Path())};
  std::optional<ScopedVariable> log;
  editortest::FrameStrip strip{2};
};

TEST_F(HelpButtonTest, EveryClickStartsTheViewerWithThePathAsItsOneArgument) {
  const std::filesystem::path dir = NewLog("clicks");
  const std::string file = "/opt/duoscope/manual.pdf";
  IHelpButtonControl help(nullptr, 0, 0, strip.Bitmap(), file);

  help.OnMouseDown(1, 1, IMouseMod::kLeft);
  EXPECT_EQ(WaitForRuns(dir, 1), std::vector<ViewerRun>{{file}});
  help.OnMouseDown(1, 1, IMouseMod::kLeft);
  // The first run's file is still in the folder, so two are expected in total. The extra
  // parentheses stop the macro from splitting at the comma inside the braces.
  EXPECT_EQ(WaitForRuns(dir, 2), (std::vector<ViewerRun>{{file}, {file}}));
}

TEST_F(HelpButtonTest, PathsReachTheViewerUnchanged) {
  // A shell that interpreted one of the touch cases below would create this file. Its name
  // contains spaces, hence the quotes around it there.
  const std::filesystem::path marker = logs.Path() / "a shell ran";
  // 11 + 1100 + 11 = 1122 characters.
  const std::string longPath = "/home/user/" + std::string(1100, 'd') + "/manual.pdf";
  ASSERT_GT(longPath.size(), 1023u);
  const std::string paths[] = {
      "/home/user/My Manuals/OV Duoscope manual.pdf",
      "/home/user/it's here.pdf",
      "/home/user/\"quoted\".pdf",
      "/tmp/a.pdf; touch '" + marker.string() + "'",
      "/tmp/$(touch '" + marker.string() + "').pdf",
      "/tmp/`touch '" + marker.string() + "'`.pdf",
      "/tmp/$HOME/*.pdf",
      "/tmp/line\nbreak.pdf",
      "-starts-with-a-dash.pdf",
      "",
      longPath,
  };
  int i = 0;
  for (const std::string& p : paths) {
    SCOPED_TRACE(p.substr(0, 80));
    // A folder for each case keeps the runs of earlier cases out of the comparison.
    const std::filesystem::path dir = NewLog("case" + std::to_string(i++));
    IHelpButtonControl help(nullptr, 0, 0, strip.Bitmap(), p);
    EXPECT_EQ(help.GetFilePath(), p);
    help.OnMouseDown(1, 1, 0);
    EXPECT_EQ(WaitForRuns(dir, 1), std::vector<ViewerRun>{{p}});
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(HelpButtonTest, WithoutAViewerNothingChanges) {
  editortest::TempDir empty;
  ScopedVariable noViewer("PATH", empty.Path().string());
  const std::string file = "/opt/duoscope/manual.pdf";

  testing::internal::CaptureStderr();
  EXPECT_FALSE(IHelpButtonControl::OpenWithDefaultViewer(file));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "duoscope: cannot start xdg-open to open " +
                                                        file + ": " + std::strerror(ENOENT) + "\n");

  editortest::RecordingPlug plug;
  IHelpButtonControl help(&plug, 0, 0, strip.Bitmap(), file);
  // 0.5 and a clean state are the baseline: a click that altered the value or asked for a redraw
  // would show in the checks below.
  help.SetValueFromPlug(0.5);
  help.SetClean();
  testing::internal::CaptureStderr();
  help.OnMouseDown(1, 1, 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(file), std::string::npos);
  EXPECT_DOUBLE_EQ(help.GetValue(), 0.5);
  EXPECT_FALSE(help.IsDirty());
  EXPECT_TRUE(plug.changes.empty());
  EXPECT_EQ(help.GetFilePath(), file);
}

}  // namespace
