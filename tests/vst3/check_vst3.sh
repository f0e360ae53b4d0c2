#!/usr/bin/env bash
# The VST3 bundle as files:
#   check_vst3.sh exports BINARY
#     the binary exports GetPluginFactory, ModuleEntry and ModuleExit alone.
#   check_vst3.sh install CMAKE BUILD LIBDIR ARCH TEST
#     `cmake --install` of the vst3 component puts ov-duoscope.vst3 in LIBDIR/vst3 of the prefix,
#     its binary in Contents/ARCH/ov-duoscope.so and the editor's resources, the build's own, in
#     Contents/Resources; the installed binary loads in the test host TEST and draws its view
#     with every image found there (the prefix holds no other resource folder).
set -euo pipefail
mode="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }

case "$mode" in
exports)
  actual=$(nm -D --defined-only "$2" | awk '$2 ~ /^[A-Za-z]$/ { print $3 }' | sort | tr '\n' ' ')
  [[ "$actual" == "GetPluginFactory ModuleEntry ModuleExit " ]] ||
    fail "exported symbols: '$actual'"
  ;;
install)
  cmake="$2"
  build="$3"
  libdir="$4"
  arch="$5"
  test_program="$6"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  prefix="$work/prefix"
  "$cmake" --install "$build" --prefix "$prefix" --component vst3 >/dev/null
  bundle="$prefix/$libdir/vst3/ov-duoscope.vst3"
  for f in "$arch/ov-duoscope.so" Resources/dummy.txt Resources/font.ttf \
    Resources/OV-Duoscope_manual-EN.pdf Resources/resources/img/background.png; do
    [[ -s "$bundle/Contents/$f" ]] || fail "Contents/$f is not installed in $bundle"
  done
  diff -r "$build/resources" "$bundle/Contents/Resources" >/dev/null ||
    fail "installed resources differ"
  out=$(env -u DUOSCOPE_RESOURCES DUOSCOPE_VST3_PLUGIN="$bundle/Contents/$arch/ov-duoscope.so" \
    "$test_program" --gtest_filter='Vst3Entry.*:Clocks/Vst3View.*/HostRunLoop' 2>&1) ||
    fail "the installed plug-in fails in the test host: $out"
  grep -q "not loaded" <<<"$out" && fail "a resource was not found: $out"
  grep -q "SKIPPED" <<<"$out" && fail "the view was not shown: $out"
  for test in Vst3Entry.FactoryListsAMonoAndAStereoClass \
    Clocks/Vst3View.EmbedsInAnX11WindowAnimatesAndFollowsItsSizes/HostRunLoop; do
    grep -qF "[       OK ] $test" <<<"$out" || fail "$test did not pass: $out"
  done
  ;;
*)
  fail "unknown mode '$mode'"
  ;;
esac
exit 0
