#!/usr/bin/env bash
# The stereo plug-in, LV2 or VST3, in Ardour 7, headless (ardour7-lua, Ardour's dummy audio
# backend, no display), in a session of the test's own:
#   check_ardour.sh LV2_DIR PLUGIN_URI
#   check_ardour.sh --vst3 VST3_DIR CLASS_ID
# A stereo track "main" with the plug-in, a mono track "reference" whose output feeds the
# plug-in's side-chain input, each with recorded audio, and the plug-in's four analysis settings
# set through its controls (ardour_session.lua create). The saved plug-in state is the
# default editor size with the settings in its extension; edited on disk to the big size, it
# comes back so after a reload, with the settings, the plug-in and its side-chain connection
# (reload). Exports of the master bus with the plug-in active, bypassed (through its enabled
# port, or its bypass parameter) and deactivated hold the same samples (export).
# Ardour finds a VST3 bundle in $VST3_PATH once its scanner (ardour-vst3-scanner, of the ardour
# package) has written the bundle's entry into Ardour's cache, which this script has it do.
# Exit 77 (skipped) only when ardour7-lua is not installed.
set -euo pipefail
kind=LV2
if [[ "${1:-}" == --vst3 ]]; then
  kind=VST3
  shift
fi
plugin_dir="$(cd "$1" && pwd)"
uri="$2"
here="$(cd "$(dirname "$0")" && pwd)"
command -v ardour7-lua >/dev/null || { echo "ardour7-lua is not installed" >&2; exit 77; }
export DUOSCOPE_PLUGIN_TYPE="$kind"
work=$(mktemp -d)
# Only the plug-in under test: in the VST3 runs the LV2 path is an empty folder, as otherwise
# Ardour reads every LV2 bundle of the system at each start (most of those runs' time).
if [[ "$kind" == LV2 ]]; then
  export LV2_PATH="$plugin_dir"
else
  export VST3_PATH="$plugin_dir"
  mkdir "$work/lv2"
  export LV2_PATH="$work/lv2"
fi
ardour_pid=""
cleanup() {
  set +e  # a killed process's status must not cut the cleanup short
  [[ -n "$ardour_pid" ]] && kill "$ardour_pid" 2>/dev/null && wait "$ardour_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

log=""
fail() {
  echo "FAIL (ardour): $*" >&2
  # The end of the run's output, less Ardour's start-up noise (formats without an encoder,
  # Debian's empty MIDI name file).
  [[ -n "$log" && -f "$log" ]] &&
    grep -av -e '^\^*$' -e 'Ignored format' -e 'midnam' -e 'MIDI patch file' "$log" |
    tail -n 30 | sed 's/^/  ardour: /' >&2
  exit 1
}

# Ardour's configuration, caches and export presets in the test's folder, not the user's.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export XDG_DATA_HOME="$work/data"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/ardour7/export" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
cp "$here/ardour_float.format" "$here/ardour_float.preset" "$XDG_CONFIG_HOME/ardour7/export/"
preset=3c0b6a52-8e4f-4f5b-b1d2-7a9e6c5d4b30  # ardour_float.preset's id
# glibc's report of a heap fault on stderr, where the log catches it.
export LIBC_FATAL_STDERR_=1

# Ardour's headless tool reads VST3 plug-ins from its cache only: its scanner fills it.
if [[ "$kind" == VST3 ]]; then
  scanner=$(dpkg -L ardour 2>/dev/null | grep -m1 '/ardour-vst3-scanner$' || true)
  [[ -x "$scanner" ]] || fail "Ardour's VST3 scanner (ardour-vst3-scanner) is not installed"
  # It links Ardour's private libraries, which lie beside it.
  LD_LIBRARY_PATH="$(dirname "$scanner")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    "$scanner" -q -f "$plugin_dir/ov-duoscope.vst3" >"$work/scan.log" 2>&1 ||
    fail "Ardour's VST3 scanner fails on the bundle: $(cat "$work/scan.log")"
  ls "$XDG_CACHE_HOME"/ardour7/vst/*.v3i >/dev/null 2>&1 ||
    fail "Ardour's VST3 scanner wrote no cache entry: $(cat "$work/scan.log")"
  echo "ardour: the VST3 bundle scanned with $scanner" >&2
fi

session="$work/session"
name=duoscope
script="$here/ardour_session.lua"

# One ardour7-lua run of ardour_session.lua: MODE [ARGS...]; its output in $work/MODE-N.log.
# Sets $status and $log; prints the script's result lines on stderr after a good run.
runs=0
run_ardour() {
  local mode="$1"
  shift
  runs=$((runs + 1))
  log="$work/$mode-$runs.log"
  local start=$EPOCHREALTIME
  timeout --kill-after=10 240 ardour7-lua "$script" "$mode" "$session" "$name" "$uri" "$@" \
    >"$log" 2>&1 &
  ardour_pid=$!
  status=0
  wait "$ardour_pid" || status=$?
  ardour_pid=""
  local seconds
  seconds=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
  if [[ $status -eq 0 ]]; then
    grep -a '^ardour: ' "$log" | grep -av '^ardour: [a-z]* done$' >&2 || true
    echo "ardour: ($mode run: ${seconds} s)" >&2
  fi
}

# Why the last run failed: the script's error, else how the tool ended and whether the script
# had come to its end (the Lua script's last line, "ardour: MODE done") before.
why() {
  local error where="before the script's end"
  error=$(grep -a -m1 '^Error: ' "$log" | sed 's/^Error: //; s/^FAIL: //' || true)
  if [[ -z "$error" ]]; then
    grep -aq '^ardour: [a-z]* done$' "$log" && where="after the script's end, closing the session"
    if ((status == 124 || status == 137)); then
      error="ardour7-lua did not end within 240 s ($where)"
    elif ((status > 128 && status < 160)); then
      error="ardour7-lua died of signal $((status - 128)) $where"
    else
      error="ardour7-lua ended with status $status $where"
    fi
  fi
  echo "$error"
}

# The plug-in's saved state: the state.ttl of the state folder that the session file names for
# the plug-in's processor (Ardour keeps LV2 state in plugins/PROCESSOR_ID/stateN/).
state_file() {
  local where
  where=$(awk -v uri="$uri" '
    index($0, "<Processor ") && index($0, "unique-id=\"" uri "\"") {
      match($0, / id="[0-9]+"/); id = substr($0, RSTART + 5, RLENGTH - 6); next
    }
    id != "" && index($0, "<lv2 ") {
      match($0, /state-dir="[^"]*"/); print id "/" substr($0, RSTART + 11, RLENGTH - 12); exit
    }' "$session/$name.ardour")
  [[ "$where" =~ ^[0-9]+/state[0-9]+$ ]] || fail "the session file names no state folder for $uri"
  [[ -f "$session/plugins/$where/state.ttl" ]] || fail "no plugins/$where/state.ttl"
  echo "$session/plugins/$where/state.ttl"
}

# Where the state is, for the messages.
state_place() {
  if [[ "$kind" == LV2 ]]; then
    local state
    state=$(state_file)
    echo "${state#"$session/"}"
  else
    echo "the session file's <chunk> of the processor"
  fi
}

# The effect's state chunk as the plug-in saved it, base64: in a state.ttl (a long one spans
# several lines), or the component's state in the session file's VST3 chunk.
chunk_base64() {
  if [[ "$kind" == LV2 ]]; then
    awk '/#stateChunk>/ { on = 1 } on { print } on && /\^\^xsd:base64Binary/ { exit }' \
      "$(state_file)" |
      sed -e 's/.*#stateChunk> *//' -e 's/\^\^xsd:base64Binary.*//' | tr -d '" \t\n'
  else
    perl "$here/vst3_chunk.pl" get "$session/$name.ardour" "$uri" ||
      fail "no VST3 state in the session file"
  fi
}

# Replaces the saved chunk with the base64 given.
set_chunk() {
  if [[ "$kind" == LV2 ]]; then
    perl -0777 -pi -e 's{(#stateChunk>\s*)("""|")[A-Za-z0-9+/=\s]*\2}{$1"'"$1"'"}' "$(state_file)"
  else
    perl "$here/vst3_chunk.pl" set "$session/$name.ardour" "$uri" "$1"
  fi
}

# The five values at the start of the saved state chunk.
chunk_values() {
  local encoded
  encoded=$(chunk_base64)
  [[ -n "$encoded" ]] || fail "no state chunk in $(state_place)"
  base64 -d <<<"$encoded" | head -c 40 | od -An -v -tf8 | xargs
}

# The settings' four values in the extension after the five values ("DSET", version 1, count 4).
settings_values() {
  local encoded header
  encoded=$(chunk_base64)
  header=$(base64 -d <<<"$encoded" | tail -c +41 | head -c 12 | od -An -v -tx1 | xargs)
  [[ "$header" == "44 53 45 54 01 00 00 00 04 00 00 00" ]] ||
    fail "the state chunk in $(state_place) has no settings extension after its five values: ($header)"
  base64 -d <<<"$encoded" | tail -c +53 | od -An -v -tf8 | xargs
}

# Base64 of a chunk of doubles, each 0 or 1 (little-endian: 1.0 is 00 .. 00 f0 3f).
chunk_of() {
  local v bytes=""
  for v in "$@"; do
    bytes+='\x00\x00\x00\x00\x00\x00'
    if [[ "$v" == 1 ]]; then bytes+='\xf0\x3f'; else bytes+='\x00\x00'; fi
  done
  printf '%b' "$bytes" | base64 -w0
}

# Channel mid, smoothing 1/3, level match on, averaging infinite: none the default.
settings=(2 4 1 2)

# 1. The session, saved with the plug-in, its side-chain and its settings.
run_ardour create "${settings[@]}"
# Now and then Ardour's tool dies of a signal while it records, before the plug-in is even
# loaded (no "recorded" line yet): Ardour's own fault, which a second run gets past.
if ((status > 128 && status < 160)) && ! grep -aq '^ardour: recorded ' "$log"; then
  echo "ardour: ardour7-lua died of signal $((status - 128)) while recording, before the" \
    "plug-in was inserted; the session is set up once more" >&2
  rm -rf "$session"
  run_ardour create "${settings[@]}"
fi
[[ $status -eq 0 ]] || fail "cannot set up the session: $(why)"

# 2. The saved state, five doubles: the bypass 0, "Graph" 0, SmallGUI 1 (the default size),
# MediumGUI 0, BigGUI 0. Edited to the big size alone, as the editor would leave it.
values=$(chunk_values)
[[ "$values" == "0 0 1 0 0" ]] || fail "the saved state chunk is ($values), not the default size"
echo "ardour: state saved in $(state_place): ($values), the small size" >&2
saved_settings=$(settings_values)
[[ "$saved_settings" == "${settings[*]}" ]] ||
  fail "the saved state's settings are ($saved_settings), not (${settings[*]})"
echo "ardour: the saved state's settings: ($saved_settings)" >&2
# The five values replaced, the extension kept.
big=$({
  chunk_of 0 0 0 0 1 | base64 -d
  chunk_base64 | base64 -d | tail -c +41
} | base64 -w0)
set_chunk "$big"
[[ "$(chunk_values)" == "0 0 0 0 1" ]] || fail "cannot edit the state in $(state_place)"
[[ "$(settings_values)" == "${settings[*]}" ]] || fail "the edit lost the settings"
echo "ardour: state edited to (0 0 0 0 1), the big size" >&2

# 3. Reloaded: the plug-in and its side-chain are there; saved again, the plug-in's state is
# still the big size. (Ardour keeps the LV2 state folder it loaded when the plug-in saves the
# same state, and writes the next one when it saves another: the folder named now holds what the
# plug-in saved.)
run_ardour reload "${settings[@]}"
[[ $status -eq 0 ]] || fail "the reloaded session: $(why)"
values=$(chunk_values)
[[ "$values" == "0 0 0 0 1" ]] ||
  fail "after the reload the plug-in saves ($values), not the big size"
echo "ardour: saved after the reload: $(state_place): ($values), still the big size" >&2
saved_settings=$(settings_values)
[[ "$saved_settings" == "${settings[*]}" ]] ||
  fail "after the reload the plug-in saves the settings ($saved_settings), not (${settings[*]})"
echo "ardour: and the settings ($saved_settings)" >&2

# 4. The exports. Ardour's export sometimes aborts in a heap fault of its own ("double free"),
# with or without a plug-in: such a run is retried once, saying so.
mkdir -p "$work/export"
run_ardour export "$work/export" "$preset"
if [[ $status -eq 134 ]] && grep -aq "double free" "$log"; then
  echo "ardour: the export run aborted in a double free; retrying it once" >&2
  grep -a "double free" "$log" | head -n 3 | sed 's/^/  ardour: /' >&2
  rm -rf "$work/export" && mkdir -p "$work/export"
  run_ardour export "$work/export" "$preset"
fi
[[ $status -eq 0 ]] || fail "the exports: $(why)"
echo "ok" >&2
