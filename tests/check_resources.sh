#!/usr/bin/env bash
# The built resource folder holds every resource the editor loads, each image an 8-bit RGBA PNG
# of the size the layout expects; the image generator writes the same bytes on every run.
# Usage: check_resources.sh RESOURCE_DIR MAKE_RESOURCES REGULAR.ttf BOLD.ttf TAHOMA.ttf
#   TAHOMA_BOLD.ttf
set -euo pipefail
resources="$1"
generator="$2"
regular="$3"
bold="$4"
tahoma="$5"
tahoma_bold="$6"
fail() { echo "check_resources: $*" >&2; exit 1; }

# Bytes [offset, offset + count) of a file as unsigned decimals on one line.
bytes() { od -An -tu1 -j"$1" -N"$2" "$3" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
# Big-endian 32-bit number at offset.
be32() { local b; read -ra b <<<"$(bytes "$1" 4 "$2")"; echo $(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3])); }

for f in dummy.txt font.ttf tahoma.ttf tahomabd.ttf OV-Duoscope_manual-EN.pdf; do
  [[ -s "$resources/$f" ]] || fail "$f is missing or empty"
done
cmp -s "$resources/font.ttf" "$regular" || fail "font.ttf is not a copy of $regular"
cmp -s "$resources/tahoma.ttf" "$tahoma" || fail "tahoma.ttf is not a copy of $tahoma"
cmp -s "$resources/tahomabd.ttf" "$tahoma_bold" || fail "tahomabd.ttf is not a copy of $tahoma_bold"
[[ "$(head -c 5 "$resources/OV-Duoscope_manual-EN.pdf")" == "%PDF-" ]] || fail "the manual is not a PDF"
tail -c 16 "$resources/OV-Duoscope_manual-EN.pdf" | grep -q '%%EOF' || fail "the manual's PDF is cut short"

# name, width, height
images=(
  "background.png 1040 592"
  "graph.png 464 200"
  "small-gui-button.png 24 72"
  "med-gui-button.png 24 72"
  "big-gui-button.png 24 72"
  "help-button.png 22 22"
  "plugname.png 96 18"
  "logo-anim.png 40 1240"
  "setting-key.png 120 72"
  "reset-key.png 64 72"
  "setting-key-compact.png 54 72"
  "reset-key-compact.png 44 72"
  "hold-key.png 36 72"
  "hold-key-compact.png 32 72"
)
for entry in "${images[@]}"; do
  read -r name width height <<<"$entry"
  file="$resources/resources/img/$name"
  [[ -s "$file" ]] || fail "$name is missing"
  # Signature, then the IHDR chunk: width, height, bit depth 8, colour type 6 (RGBA).
  [[ "$(bytes 0 8 "$file")" == "137 80 78 71 13 10 26 10" ]] || fail "$name is not a PNG"
  [[ "$(bytes 12 4 "$file")" == "73 72 68 82" ]] || fail "$name has no IHDR first"
  size="$(be32 16 "$file")x$(be32 20 "$file")"
  [[ "$size" == "${width}x${height}" ]] || fail "$name is $size, not ${width}x${height}"
  [[ "$(bytes 24 2 "$file")" == "8 6" ]] || fail "$name is not 8-bit RGBA"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A second run of the generator writes what the build's run wrote, byte for byte.
"$generator" "$work/a" "$regular" "$bold"
for entry in "${images[@]}"; do
  read -r name _ <<<"$entry"
  cmp -s "$work/a/$name" "$resources/resources/img/$name" || fail "$name differs from the build's"
done
[[ $(ls "$work/a" | wc -l) -eq ${#images[@]} ]] || fail "the generator writes other files: $(ls "$work/a")"
exit 0
