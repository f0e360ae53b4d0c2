// The resource folder lookup: the marker file decides, the candidates are tried in order and
// the variable overrides them; the module folder is the test program's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "InstallPaths.h"
#include "framework/base/ResourceDir.h"
#include "tests/EditorTestHelpers.h"

namespace {

namespace fs = std::filesystem;

// Folders relative to a temporary root; the module sits in root/bin. "installed" stands for the
// installed resource folder as the module's folder sees it.
struct LookupCase {
  const char* name;
  std::vector<const char*> markers;  // folders that get a dummy.txt
  std::vector<const char*> bare;     // folders that exist without one
  const char* overrideDir;           // relative to the root; nullptr: unset
  const char* expected;              // relative to the root; "" for none
};

class FindResourceDirTest : public testing::TestWithParam<LookupCase> {};

TEST_P(FindResourceDirTest, FirstCandidateWithTheMarker) {
  const LookupCase& c = GetParam();
  editortest::TempDir temp;
  // Deep enough that the installed folder, however many levels up, stays inside the root.
  const fs::path root = temp.Path() / "a" / "b" / "c" / "d";
  const auto place = [&](const char* dir) {
    return std::string(dir) == "installed"
               ? (root / "bin" / install_paths::kResourcesFromModule).lexically_normal()
               : root / dir;
  };
  fs::create_directories(root / "bin");
  for (const char* dir : c.markers) editortest::Touch(place(dir) / "dummy.txt");
  for (const char* dir : c.bare) fs::create_directories(place(dir));
  const std::string overrideDir =
      c.overrideDir ? (*c.overrideDir ? place(c.overrideDir).string() : "") : "";
  const std::string found = framework::FindResourceDir(
      (root / "bin").string(), c.overrideDir ? overrideDir.c_str() : nullptr);
  const std::string expected = *c.expected ? place(c.expected).string() : "";
  EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Order, FindResourceDirTest,
    testing::Values(
        LookupCase{"BesideModule", {"bin/resources"}, {}, nullptr, "bin/resources"},
        LookupCase{"ProductFolderBesideModule",
                   {"bin/ov-duoscope/resources"},
                   {},
                   nullptr,
                   "bin/ov-duoscope/resources"},
        LookupCase{"ParentFolder", {"resources"}, {}, nullptr, "resources"},
        LookupCase{"BesideBeforeProductFolder",
                   {"bin/resources", "bin/ov-duoscope/resources"},
                   {},
                   nullptr,
                   "bin/resources"},
        LookupCase{"ProductFolderBeforeParent",
                   {"bin/ov-duoscope/resources", "resources"},
                   {},
                   nullptr,
                   "bin/ov-duoscope/resources"},
        LookupCase{"InstalledFolder", {"installed"}, {}, nullptr, "installed"},
        LookupCase{
            "BundleResourcesBesideTheBinarysFolder", {"Resources"}, {}, nullptr, "Resources"},
        LookupCase{
            "ParentBeforeBundleResources", {"resources", "Resources"}, {}, nullptr, "resources"},
        LookupCase{
            "BundleResourcesBeforeInstalled", {"Resources", "installed"}, {}, nullptr, "Resources"},
        LookupCase{
            "BesideBeforeParent", {"bin/resources", "resources"}, {}, nullptr, "bin/resources"},
        LookupCase{"ParentBeforeInstalled", {"resources", "installed"}, {}, nullptr, "resources"},
        LookupCase{"FolderWithoutMarkerSkipped",
                   {"installed"},
                   {"bin/resources", "resources"},
                   nullptr,
                   "installed"},
        LookupCase{"NoneFound", {}, {"bin/resources"}, nullptr, ""},
        LookupCase{"OverrideWins", {"bin/resources", "elsewhere"}, {}, "elsewhere", "elsewhere"},
        LookupCase{
            "OverrideWithoutMarkerFindsNothing", {"bin/resources"}, {"elsewhere"}, "elsewhere", ""},
        LookupCase{"EmptyOverrideIgnored", {"resources"}, {}, "", "resources"}),
    [](const testing::TestParamInfo<LookupCase>& param) { return std::string(param.param.name); });

TEST(ResourceDir, ModuleDirIsTheProgramsFolder) {
  // The framework is linked into this program, so its module is the program itself.
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  ASSERT_FALSE(ec);
  EXPECT_EQ(fs::path(framework::ModuleDir()), exe.parent_path());
}

TEST(ResourceDir, VariableIsReadOnEveryCall) {
  editortest::TempDir a, b;
  editortest::Touch(a.Path() / "dummy.txt");
  editortest::Touch(b.Path() / "dummy.txt");
  {
    editortest::ScopedResourceVariable variable(a.Path().string());
    EXPECT_EQ(framework::ResourceDir(), a.Path().string());
    EXPECT_EQ(framework::ResourcePath("font.ttf"), (a.Path() / "font.ttf").string());
  }
  editortest::ScopedResourceVariable variable(b.Path().string() + "/");
  EXPECT_EQ(framework::ResourceDir(), b.Path().string()) << "no trailing slash";
}

TEST(ResourceDir, NoFolderGivesEmptyPaths) {
  editortest::TempDir empty;
  editortest::ScopedResourceVariable variable(empty.Path().string());
  EXPECT_EQ(framework::ResourceDir(), "");
  EXPECT_EQ(framework::ResourcePath("font.ttf"), "");
}

}  // namespace
