#!/usr/bin/env bash
# What a window costs, against LSP's spectrum analyser x2 (its DSP and its own UI) in
# jalv.gtk3, all in one virtual X server with one JACK server (dummy driver, 48 kHz) of the
# benchmark's own:
#   window_bench.sh PROBE DUOSCOPE LV2_DIR [SECONDS]
# `duoscope view` plays pink noise at the big size and feeds the same noise to LSP and to our
# LV2 plug-in in jalv.gtk3 (its UI at the big size too); the three processes' whole CPU time
# over SECONDS (default 20) is measured at the same time. Then the quiet graph: `duoscope view`
# on silence, and our UI in jalv.gtk3 with nothing connected, once their curves have settled:
# the user-interface thread's CPU time. Ends with one table.
set -euo pipefail
probe="$1"
duoscope="$2"
# Our bundle first, then the system's plug-ins (the peer).
bundles=$(cd "$3" && pwd)
export LV2_PATH="$bundles:${LV2_PATH:-$HOME/.lv2:/usr/local/lib/lv2:/usr/lib/lv2}"
seconds="${4:-20}"
ours="https://orvale.example/plugins/ov-duoscope#stereo"
peer="http://lsp-plug.in/plugins/lv2/spectrum_analyzer_x2"

for tool in Xvfb jackd jack_connect jalv.gtk3 xdotool; do
  command -v "$tool" >/dev/null || {
    echo "window_bench: $tool is not installed; skipped" >&2
    exit 0
  }
done
lv2ls 2>/dev/null | grep -qx "$peer" || {
  echo "window_bench: LSP's analyser is not installed (tools/setup.sh bench); skipped" >&2
  exit 0
}

work=$(mktemp -d)
pids=()
# shellcheck source=tests/virtual_session.sh
source "$(dirname "$0")/../tests/virtual_session.sh"
cleanup() {
  set +e
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  stop_session
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "window_bench: $*" >&2
  exit 1
}

start_xvfb
start_jack 48000
"$probe" noise "$work/main.wav" 10 2 || fail "cannot write the noise"
"$probe" noise "$work/sc.wav" 10 1 || fail "cannot write the noise"
"$probe" silence "$work/silence.wav" || fail "cannot write the silence"

# A JACK client's ports exist.
wait_ports() {
  for _ in $(seq 1 100); do
    jack_lsp 2>/dev/null | grep -q "^$1:" && return 0
    sleep 0.1
  done
  fail "no JACK ports of $1"
}

# Clock ticks of CPU time of a process (every thread), or of one thread of it.
ticks() {
  local stat="/proc/$1/stat"
  [[ -n "${2:-}" ]] && stat="/proc/$1/task/$2/stat"
  awk '{print $14 + $15}' "$stat"
}
hz=$(getconf CLK_TCK)
cores() { awk -v t="$1" -v s="$2" -v hz="$hz" 'BEGIN { printf "%.3f", t / hz / s }'; }

# The peer, with both its analysers on.
jalv.gtk3 -c on_0=1 -c on_1=1 "$peer" >"$work/lsp.out" 2>&1 </dev/null &
lsp=$!
pids+=("$lsp")
"$probe" wait "LSP Spectrum Analyzer x2" >/dev/null || fail "no window of LSP's analyser"
wait_ports "LSP Spectrum Analyzer x2"

# Our plug-in in jalv.gtk3, its UI brought to the big size by a click on the size button.
jalv.gtk3 "$ours" >"$work/jalv.out" 2>&1 </dev/null &
jalv=$!
pids+=("$jalv")
"$probe" wait "OV Duoscope" 464 266 >/dev/null || fail "no window of our UI in jalv.gtk3"
read -r ex ey _ _ < <("$probe" geometry "OV Duoscope")
xdotool mousemove $((ex + 22 + 56)) $((ey + 220)) click 1
"$probe" wait "OV Duoscope" 1040 592 >/dev/null || fail "our UI did not take the big size"
jalv_window=$(xdotool search --name '^OV Duoscope$' | head -n1)
wait_ports "OV Duoscope (stereo)"

# The player, whose window is ours at the big size.
"$duoscope" view "$work/main.wav" --sidechain "$work/sc.wav" --size big >"$work/view.out" 2>&1 &
view=$!
pids+=("$view")
wait_ports "OV Duoscope"
for side in 1 2; do
  jack_connect "OV Duoscope:out_$side" "LSP Spectrum Analyzer x2:in$((side - 1))"
done
jack_connect "OV Duoscope:out_1" "OV Duoscope (stereo):in_l"
jack_connect "OV Duoscope:out_2" "OV Duoscope (stereo):in_r"
jack_connect "OV Duoscope:out_1" "OV Duoscope (stereo):sidechain"

size_of() { xwininfo -id "$1" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}'; }
lsp_window=$(xdotool search --name '^LSP Spectrum Analyzer x2$' | head -n1)
view_window=$(xdotool search --class 'OV Duoscope' | head -n1)

sleep 3
measured=("$lsp" "$view" "$jalv")
before=()
for pid in "${measured[@]}"; do before+=("$(ticks "$pid")"); done
sleep "$seconds"
used=()
for i in "${!measured[@]}"; do used+=("$(cores $(($(ticks "${measured[$i]}") - before[i])) "$seconds")"); done

# The quiet graph: the player again on silence, and our UI with nothing connected, beside
# jalv.gtk3 with its own generic controls for the plug-in instead of our UI: what jalv.gtk3's
# loop costs by itself.
jalv.gtk3 -g --jack-name generic "$ours" >"$work/generic.out" 2>&1 </dev/null &
generic=$!
pids+=("$generic")
wait_ports generic
kill "$view"
wait "$view" 2>/dev/null || true
"$duoscope" view "$work/silence.wav" --sidechain "$work/silence.wav" --size big \
  >"$work/quiet.out" 2>&1 &
quiet=$!
pids+=("$quiet")
wait_ports "OV Duoscope"
sleep 5
quiet_seconds=$((seconds / 2))
q0=$(ticks "$quiet" "$quiet")
j0=$(ticks "$jalv" "$jalv")
g0=$(ticks "$generic" "$generic")
sleep "$quiet_seconds"
quiet_view=$(cores $(($(ticks "$quiet" "$quiet") - q0)) "$quiet_seconds")
quiet_jalv=$(cores $(($(ticks "$jalv" "$jalv") - j0)) "$quiet_seconds")
quiet_generic=$(cores $(($(ticks "$generic" "$generic") - g0)) "$quiet_seconds")
quiet_ui=$(awk -v a="$quiet_jalv" -v b="$quiet_generic" 'BEGIN { printf "%.3f", a - b }')

verdict() { awk -v r="$1" -v g="$2" 'BEGIN { print (r <= g ? "ok" : "MISSED") }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
view_ratio=$(ratio "${used[1]}" "${used[0]}")
jalv_ratio=$(ratio "${used[2]}" "${used[0]}")
printf '\nWindows at the big size, pink noise at 48 kHz, whole-process CPU over %s s (cores)\n' \
  "$seconds"
printf '%-36s %-10s %7s %8s  %s\n' "program" "window" "cores" "/ LSP" "goal"
printf '%-36s %-10s %7s\n' "LSP analyser x2 in jalv.gtk3" "$(size_of "$lsp_window")" "${used[0]}"
printf '%-36s %-10s %7s %8s  %s\n' "duoscope view" "$(size_of "$view_window")" "${used[1]}" \
  "$view_ratio" "<= 0.5: $(verdict "$view_ratio" 0.5)"
printf '%-36s %-10s %7s %8s  %s\n' "OV Duoscope UI in jalv.gtk3" "$(size_of "$jalv_window")" \
  "${used[2]}" "$jalv_ratio" "<= 0.5: $(verdict "$jalv_ratio" 0.5)"
printf '\nA quiet graph (curves settled), the user-interface thread over %s s (cores)\n' \
  "$quiet_seconds"
printf '%-47s %7s  %s\n' "duoscope view on silence" "$quiet_view" \
  "< 0.02: $(verdict "$quiet_view" 0.02)"
printf '%-47s %7s\n' "jalv.gtk3 with our UI, nothing connected" "$quiet_jalv"
printf '%-47s %7s\n' "jalv.gtk3 with its generic controls instead" "$quiet_generic"
printf '%-47s %7s  %s\n' "the difference" "$quiet_ui" \
  "(our UI and the host's wrapper of an X11 UI)"
