#!/usr/bin/env bash
# `cmake --install` gives a working command: the installed duoscope finds its module and the
# module its resources, so the demo writes its files and draws the editor with its images. The
# module lies in a folder of its own under the library folder.
set -euo pipefail
cmake="$1"
build="$2"
libdir="$3"  # the build's CMAKE_INSTALL_LIBDIR
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$work/prefix" --component app >/dev/null
for f in bin/duoscope "$libdir/ov-duoscope/ov-duoscope.so" share/ov-duoscope/resources/dummy.txt \
         share/ov-duoscope/resources/font.ttf share/ov-duoscope/resources/tahoma.ttf \
         share/ov-duoscope/resources/tahomabd.ttf \
         share/ov-duoscope/resources/OV-Duoscope_manual-EN.pdf \
         share/ov-duoscope/resources/resources/img/background.png; do
  [[ -s "$work/prefix/$f" ]] || fail "$f is not installed"
done

mkdir "$work/run"
out=$(cd "$work/run" && env -u DUOSCOPE_MODULE -u DUOSCOPE_RESOURCES \
  "$work/prefix/bin/duoscope" demo 2>&1) || fail "the installed demo failed: $out"
grep -qF "$work/prefix/$libdir/ov-duoscope/ov-duoscope.so" <<<"$out" || fail "not the installed module: $out"
for f in duoscope-demo.png duoscope-demo.json duoscope-demo.csv; do
  [[ -s "$work/run/$f" ]] || fail "$f was not written"
done
grep -q "not loaded" <<<"$out" && fail "a resource was not found: $out"
# The picture is the medium editor: width and height in the PNG header.
size=$(od -An -tu1 -j16 -N8 "$work/run/duoscope-demo.png" | tr -s ' ')
[[ "$size" == " 0 0 2 240 0 0 1 172" ]] || fail "the picture is not 752 x 428: $size"
exit 0
