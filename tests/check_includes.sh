#!/usr/bin/env bash
# Includes run one way: each folder (each room of framework/) includes only itself and the
# folders below it; host/ and app/ see nothing of the plug-in side but the interface header.
# A .cpp beside a header of its name includes that header first, and the header is guarded by
# #pragma once: compiling the .cpp proves the header compiles on its own, and the build compiles
# only the other headers on their own (twice, which proves their guards).
set -euo pipefail
root="$1"
cd "$root"

# folder: what its files may include besides itself; "framework" stands for every room of it.
declare -A allowed=(
  [framework/base]=""
  [framework/gl]=""
  [framework/png]=""
  [framework/vector]="framework/base framework/gl framework/png"
  [framework/gui]="framework/base framework/gl framework/vector"
  [framework/plugin]="framework/base framework/gui"
  [utils]="framework/base"
  [analysis]="utils framework/base"
  [graph]="utils framework"
  [editor]="graph utils framework"
  [effect]="editor graph analysis utils framework"
  [plugin]="host effect editor graph analysis utils framework"
  [host]=""
  [app]="host"
)
# Single headers a folder may include outside its list: a control hands its value to the
# effect that owns it; the editor and the command line take the analysis settings' table (their
# parameters, texts and options); the command line writes PNG files as the editor reads them,
# and designs and measures its EQ with the analysis's transforms (offline, on its own thread).
declare -A headers=(
  [framework/gui]="framework/plugin/IPlugBase.h framework/plugin/IParam.h"
  [editor]="analysis/AnalysisConstants.h analysis/AnalysisSettings.h"
  [host]="framework/plugin/AcfInterface.h"
  [app]="framework/plugin/AcfInterface.h framework/png/PngFile.h analysis/AnalysisSettings.h
    analysis/MinimumPhase.h analysis/FirConvolution.h"
)

status=0
for room in framework/*/; do
  room=${room%/}
  if [[ -z "${allowed[$room]+listed}" ]]; then
    echo "$room/ has no line in $0" >&2
    status=1
  fi
done
for folder in "${!allowed[@]}"; do
  [[ -d "$folder" ]] || continue
  while IFS= read -r line; do
    file=${line%%:*}
    included=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${line#*:}")
    [[ "$included" == */* ]] || continue
    [[ "$included" == "$folder"/* ]] && continue
    ok=0
    for a in ${allowed[$folder]}; do [[ "$included" == "$a"/* ]] && ok=1; done
    for h in ${headers[$folder]:-}; do [[ "$included" == "$h" ]] && ok=1; done
    if [[ $ok -eq 0 ]]; then
      echo "$file includes $included: $folder/ may not use it" >&2
      status=1
    fi
  done < <(grep -rn --include='*.h' --include='*.cpp' -E '^#include "' "$folder" |
    sed -E 's/^([^:]+):[0-9]+:/\1:/')
done

for folder in "${!allowed[@]}"; do
  [[ -d "$folder" ]] || continue
  while IFS= read -r header; do
    source="${header%.h}.cpp"
    [[ -f "$source" ]] || continue
    if ! grep -q '^#pragma once$' "$header"; then
      echo "$header has no #pragma once" >&2
      status=1
    fi
    first=$(grep -m 1 '^#include' "$source" || true)
    if [[ "$first" != "#include \"$header\"" ]]; then
      echo "$source begins with \"${first:-no include}\", not with its own header $header" >&2
      status=1
    fi
  done < <(find "$folder" -name '*.h')
done
exit $status
