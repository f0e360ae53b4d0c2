// Where the bundle's resources are: the folder holding the marker file "dummy.txt", found
// relative to the program or shared library this code is linked into, so that the build
// tree, an installed prefix, an LV2 bundle, a CLAP binary and a VST3 bundle all work. Any thread.
#pragma once

#include <string>

namespace framework {

inline constexpr const char* kResourceMarker = "dummy.txt";
inline constexpr const char* kResourceDirVariable = "DUOSCOPE_RESOURCES";
// The folder beside a plug-in binary that lies among other plug-ins' (lib/clap) and keeps its
// resources in a folder of its own.
inline constexpr const char* kProductFolder = "ov-duoscope";
// A VST3 bundle's resource folder, Contents/Resources, beside the folder of its binary
// (Contents/x86_64-linux).
inline constexpr const char* kBundleResourceFolder = "Resources";

// The resource folder for a module in moduleDir. A non-empty overrideDir decides alone: it
// is the answer when it holds the marker, and nothing is found otherwise. Without it the
// first of moduleDir/resources (a plug-in bundle), moduleDir/ov-duoscope/resources (a CLAP
// binary), moduleDir/../resources (the build tree), moduleDir/../Resources (a VST3 bundle) and
// the installed resource folder (share/ov-duoscope/resources of the prefix, seen from the
// module's folder) that holds the marker is the answer. Empty when
// none does; the result is lexically normalised, without a trailing slash.
std::string FindResourceDir(const std::string& moduleDir, const char* overrideDir);

// The folder of the file (program or shared library) that holds this code; empty when the
// loader cannot tell.
std::string ModuleDir();

// FindResourceDir(ModuleDir(), $DUOSCOPE_RESOURCES), read afresh on every call.
std::string ResourceDir();

// ResourceDir() + "/" + name; empty when there is no resource folder.
std::string ResourcePath(const std::string& name);

}  // namespace framework
