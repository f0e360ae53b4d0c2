#!/usr/bin/env bash
# Runs the libFuzzer targets of a fuzz build (cmake -DDUOSCOPE_FUZZ=ON with clang) for a given
# number of seconds each, starting from the seed corpora in tests/fuzz/corpus, and prints each
# target's executions. Exits non-zero when a target finds a crash (the input is kept in the
# build folder as crash-*).
# Usage: tools/fuzz.sh SECONDS BUILD_DIR [TARGET...]
set -euo pipefail
seconds="${1:?seconds per target}"
build="${2:?fuzz build folder}"
shift 2
root="$(cd "$(dirname "$0")/.." && pwd)"
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(StateFuzz InterfaceFuzz AudioFileFuzz)
status=0
for target in "${targets[@]}"; do
  binary="$build/bin/$target"
  [[ -x "$binary" ]] || { echo "$target: not built in $build" >&2; exit 2; }
  # The seeds stay as they are; what the run finds goes to a scratch corpus.
  work="$(mktemp -d)"
  log="$work/log"
  if ASAN_OPTIONS="detect_leaks=1" "$binary" -max_total_time="$seconds" -print_final_stats=1 \
      -timeout=20 -rss_limit_mb=4096 -artifact_prefix="$build/" "$work" \
      "$root/tests/fuzz/corpus/$target" >"$log" 2>&1; then
    result="no crash"
  else
    result="CRASH"
    status=1
    tail -40 "$log" >&2
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "$target: ${runs:-0} executions in ${seconds} s, $result"
  rm -rf "$work"
done
exit $status
