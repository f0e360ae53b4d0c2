#!/usr/bin/env bash
# The CLAP binary as files:
#   check_clap.sh exports BINARY
#     the binary exports clap_entry alone.
#   check_clap.sh install CMAKE BUILD LIBDIR TEST
#     `cmake --install` of the clap component puts ov-duoscope.clap in LIBDIR/clap of the prefix
#     with the editor's resources in LIBDIR/clap/ov-duoscope/resources, the build's own; the
#     installed binary loads in the test host TEST and draws its editor with every image found
#     there (the prefix holds no other resource folder).
set -euo pipefail
mode="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }

case "$mode" in
exports)
  actual=$(nm -D --defined-only "$2" | awk '$2 ~ /^[A-Za-z]$/ { print $3 }' | sort | tr '\n' ' ')
  [[ "$actual" == "clap_entry " ]] || fail "exported symbols: '$actual'"
  ;;
install)
  cmake="$2"
  build="$3"
  libdir="$4"
  test_program="$5"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  prefix="$work/prefix"
  "$cmake" --install "$build" --prefix "$prefix" --component clap >/dev/null
  installed="$prefix/$libdir/clap"
  for f in ov-duoscope.clap ov-duoscope/resources/dummy.txt ov-duoscope/resources/font.ttf \
    ov-duoscope/resources/OV-Duoscope_manual-EN.pdf \
    ov-duoscope/resources/resources/img/background.png; do
    [[ -s "$installed/$f" ]] || fail "$f is not installed in $installed"
  done
  diff -r "$build/resources" "$installed/ov-duoscope/resources" >/dev/null ||
    fail "installed resources differ"
  out=$(env -u DUOSCOPE_RESOURCES DUOSCOPE_CLAP_PLUGIN="$installed/ov-duoscope.clap" \
    "$test_program" --gtest_filter='ClapEntry.*:Clocks/ClapGui.*/HostTimer' 2>&1) ||
    fail "the installed plug-in fails in the test host: $out"
  grep -q "not loaded" <<<"$out" && fail "a resource was not found: $out"
  grep -q "SKIPPED" <<<"$out" && fail "the editor was not shown: $out"
  for test in ClapEntry.FactoryListsAMonoAndAStereoPlugin \
    Clocks/ClapGui.EditorEmbedsAnimatesAndFollowsItsSizes/HostTimer; do
    grep -qF "[       OK ] $test" <<<"$out" || fail "$test did not pass: $out"
  done
  ;;
*)
  fail "unknown mode '$mode'"
  ;;
esac
exit 0
