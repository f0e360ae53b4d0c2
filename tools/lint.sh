#!/usr/bin/env bash
# Lints the project's own C++: clang-format in check mode (.clang-format) over every tracked
# source and header, then clang-tidy (.clang-tidy) over every tracked .cpp file the build
# compiles, with the flags of its compile_commands.json. Prints each finding on stderr and
# fails when there is one.
#
# Usage: tools/lint.sh BUILD_DIR [JOBS]
set -euo pipefail
build=$(realpath "$1")
jobs="${2:-$(nproc)}"
cd "$(dirname "$0")/.."

database="$build/compile_commands.json"
[[ -f "$database" ]] || { echo "lint: no $database (configure the build first)" >&2; exit 1; }

status=0
echo "lint: clang-format" >&2
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror --style=file; then
  status=1
fi

# The tracked .cpp files that the database compiles (the fuzz targets are only in a fuzz build's).
declare -A compiled=()
while IFS= read -r path; do
  compiled["$path"]=1
done < <(python3 -c '
import json, os, sys
print("\n".join(sorted({os.path.realpath(e["file"]) for e in json.load(open(sys.argv[1]))})))
' "$database")
sources=()
while IFS= read -r -d '' file; do
  path=$(realpath "$file")
  if [[ -n "${compiled[$path]:-}" ]]; then
    sources+=("$path")
  else
    echo "lint: $file is not in $database: not tidied" >&2
  fi
done < <(git ls-files -z '*.cpp')

echo "lint: clang-tidy, ${#sources[@]} files, $jobs at a time" >&2
# One clang-tidy per file; each file's findings are printed together. The command is expanded
# by the shell that xargs starts, hence the single quotes.
# shellcheck disable=SC2016
tidy_one='out=$(clang-tidy --quiet -p "$0" "$1" 2>&1) && [[ $out != *warning:* ]] ||
  { printf "%s\n" "$out" >&2; exit 1; }'
if ! printf '%s\0' "${sources[@]}" | xargs -0 -n 1 -P "$jobs" bash -c "$tidy_one" "$build"; then
  status=1
fi
exit $status
