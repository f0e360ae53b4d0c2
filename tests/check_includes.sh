#!/usr/bin/env bash
# Includes run one way: each folder includes only itself and the folders below it; host/ and
# app/ see nothing of the plug-in side but the interface header.
set -euo pipefail
root="$1"
cd "$root"

# folder: the project folders its files may include (besides itself).
declare -A allowed=(
  [framework]=""
  [utils]="framework"
  [analysis]="utils framework"
  [graph]="utils framework"
  [editor]="graph utils framework"
  [effect]="editor graph analysis utils framework"
  [plugin]="host effect editor graph analysis utils framework"
  [host]=""
  [app]="host"
)
# Single headers a folder may include outside its list.
declare -A headers=(
  [host]="framework/AcfInterface.h"
  [app]="framework/AcfInterface.h"
)

status=0
for folder in "${!allowed[@]}"; do
  [[ -d "$folder" ]] || continue
  while IFS= read -r line; do
    file=${line%%:*}
    included=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${line#*:}")
    top=${included%%/*}
    [[ "$included" == */* ]] || continue
    [[ "$top" == "$folder" ]] && continue
    ok=0
    for a in ${allowed[$folder]}; do [[ "$top" == "$a" ]] && ok=1; done
    for h in ${headers[$folder]:-}; do [[ "$included" == "$h" ]] && ok=1; done
    if [[ $ok -eq 0 ]]; then
      echo "$file includes $included: $folder/ may not use $top/" >&2
      status=1
    fi
  done < <(grep -rn --include='*.h' --include='*.cpp' -E '^#include "' "$folder" | sed -E 's/^([^:]+):[0-9]+:/\1:/')
done
exit $status
