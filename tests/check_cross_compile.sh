#!/usr/bin/env bash
# The project's code compiles for 64-bit ARM Linux: the core (utils/, analysis/,
# framework/base/), the effect with everything it includes (effect/, editor/, graph/, the rest
# of framework/) and the bridges (plugin/acf/, plugin/lv2/, plugin/common/, plugin/clap/,
# plugin/vst3/ and host/, which their UIs build on), every .cpp file compiled without linking (a
# folder's files as one unit) by Debian's aarch64 cross compiler against this machine's library
# headers, with the project's language standard and warnings as errors. Skips (77) when the cross compiler is not installed.
#
# Usage: check_cross_compile.sh SOURCE_DIR GENERATED_DIR CLAP_INCLUDE_DIR VST3_INCLUDE_DIR
# (CLAP_INCLUDE_DIR: the folder that holds clap/entry.h; VST3_INCLUDE_DIR: travesty/factory.h)
set -euo pipefail
source_dir="$1"
generated_dir="$2"
clap_dir="$3"
vst3_dir="$4"
cxx=aarch64-linux-gnu-g++

if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "$cxx is missing (Debian package g++-aarch64-linux-gnu): skipped" >&2
  exit 77
fi
machine=$("$cxx" -dumpmachine)
[[ "$machine" == aarch64-* ]] || { echo "$cxx targets $machine, not aarch64" >&2; exit 1; }
[[ -f "$generated_dir/Version.h" ]] || { echo "no Version.h in $generated_dir" >&2; exit 1; }

# The libraries' headers come after the cross compiler's own C and C++ headers, so that its
# libc is the one seen; pkg-config leaves /usr/include out, so it is added last.
includes=$(pkg-config --cflags-only-I fftw3 cairo cairo-ft freetype2 egl gl glew lv2 libpng x11 xext)
library_dirs=()
for dir in $includes; do
  library_dirs+=(-idirafter "${dir#-I}")
done
library_dirs+=(-idirafter "$clap_dir" -idirafter "$vst3_dir" -idirafter /usr/include)

flags=(-std=c++20 -Wall -Wextra -Wpedantic -Wshadow -Werror -fno-math-errno -fno-trapping-math
  -fopenmp-simd -fPIC -fvisibility=hidden -fvisibility-inlines-hidden
  -I "$source_dir" -I "$generated_dir" "${library_dirs[@]}")

folders=(utils analysis framework/base framework/png framework/gl framework/vector framework/gui
  framework/plugin graph editor effect plugin/acf plugin/lv2 plugin/common plugin/clap plugin/vst3
  host)
# Each folder compiles as one unit that includes all its .cpp files, so that the headers they
# share are compiled once. A unit that fails is compiled again file by file, and only a file that
# fails on its own fails the check: files may name things of their own alike (in anonymous
# namespaces), which one unit cannot hold. Two folders always compile file by file: NanoVG.cpp's
# context holds types of its own file's anonymous namespace, which GCC flags in any file but the
# main one, and LV2's lv2_util.h defines functions without an include guard.
per_file=(framework/vector plugin/lv2)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
units=()
for folder in "${folders[@]}"; do
  found=("$source_dir/$folder"/*.cpp)
  [[ -e "${found[0]}" ]] || { echo "no .cpp file in $source_dir/$folder" >&2; exit 1; }
  if [[ " ${per_file[*]} " == *" $folder "* ]]; then
    units+=("${found[@]}")
    continue
  fi
  unit="$work/${folder//\//_}.unit.cpp"
  printf '#include "%s"\n' "${found[@]}" >"$unit"
  units+=("$unit")
done

# The C++ standard headers take most of each unit's time: those the code includes are parsed
# once, into a precompiled header that every unit includes first (-Winvalid-pch: an unusable
# one fails instead of being parsed again for every unit).
grep -rhoE '^#include <[a-z_]+>' --include='*.h' --include='*.cpp' \
  "${folders[@]/#/$source_dir/}" | sort -u >"$work/std.h"
"$cxx" "${flags[@]}" -x c++-header "$work/std.h" -o "$work/std.h.gch"

# One compiler per processor, each running compile.sh on one unit; each file's diagnostics are
# printed together.
cat >"$work/compile.sh" <<'SCRIPT'
#!/usr/bin/env bash
# compile.sh COMPILER FLAGS... FILE: compiles FILE; a unit that fails, file by file.
compiler="$1"
file="${!#}"
args=("${@:2:$#-2}")
out=$("$compiler" "${args[@]}" -c -o /dev/null "$file" 2>&1) && exit 0
if [[ "$file" != *.unit.cpp ]]; then
  printf '%s\n' "$out" >&2
  exit 1
fi
status=0
while IFS= read -r line; do
  source=${line#\#include \"}
  source=${source%\"}
  out=$("$compiler" "${args[@]}" -c -o /dev/null "$source" 2>&1) || {
    printf '%s\n' "$out" >&2
    status=1
  }
done <"$file"
exit $status
SCRIPT
if ! printf '%s\0' "${units[@]}" |
  xargs -0 -n 1 -P "$(nproc)" bash "$work/compile.sh" "$cxx" "${flags[@]}" -Winvalid-pch \
    -include "$work/std.h"; then
  echo "the code does not compile for $machine" >&2
  exit 1
fi
