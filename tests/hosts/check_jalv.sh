#!/usr/bin/env bash
# The stereo LV2 UI in a real host, jalv.gtk3 or jalv.qt5, on a virtual X server and a JACK
# server (dummy driver) of the test's own:
#   check_jalv.sh HOST PROBE DUOSCOPE LV2_DIR PLUGIN_URI
# The host opens the UI and keeps running; the editor, embedded in the host's window, is
# 464 x 266 and shows the editor as the effect composes it; a click on each size button gives
# the editor that size, up and down, and the editor always lies wholly inside the host's
# top-level window; closing that window ends the host with status 0.
# HOST jalv is the console host with -s: it shows the UI through its show interface, in a
# top-level window of the UI's own; closing that window hides the UI while the plug-in runs on,
# and an interrupt then ends the host with status 0.
# Exit 77 (skipped) only when the host or Xvfb is not installed.
set -euo pipefail
host="$1"
probe="$2"
duoscope="$3"
export LV2_PATH="$4"
uri="$5"
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 77; }
command -v "$host" >/dev/null || { echo "$host is not installed" >&2; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool is not installed" >&2; exit 77; }

work=$(mktemp -d)
host_pid=""
# shellcheck source=tests/virtual_session.sh
source "$(dirname "$0")/../virtual_session.sh"
cleanup() {
  set +e
  [[ -n "$host_pid" ]] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null
  stop_session
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($host): $*" >&2
  [[ -f "$work/host.out" ]] && sed 's/^/  host: /' "$work/host.out" >&2
  exit 1
}

start_xvfb
start_jack 48000

# The editor as the effect composes it without a window, at each size, with the silence the
# host plays into inputs that nothing is connected to: the references.
"$probe" silence "$work/silence.wav" || fail "cannot write the silence"
for size in small medium big; do
  "$duoscope" analyze "$work/silence.wav" --out "$work/$size.png" --size "$size" >/dev/null ||
    fail "no $size reference picture"
done

editor="OV Duoscope"        # the UI's window
top="OV Duoscope (stereo)"  # the host names its window after the plug-in
host_args=()
if [[ "$(basename "$host")" == "jalv" ]]; then
  host_args=(-s)
  top="$editor"
fi
widths=(464 752 1040)
heights=(266 428 592)
names=(small medium big)
current=0

# Waits until the editor is W x H and lies wholly inside the host's top-level window, and that
# window is as much larger than the editor as when it opened (its menu bar): no margin is left.
chrome_w=""
chrome_h=""
editor_inside() {
  local w=$1 h=$2 ex ey ew eh tx ty tw th
  for _ in $(seq 1 100); do
    read -r ex ey ew eh < <("$probe" geometry "$editor") || fail "no editor window"
    read -r tx ty tw th < <("$probe" geometry "$top") || fail "no host window"
    if ((ew == w && eh == h && ex >= tx && ey >= ty && ex + ew <= tx + tw &&
      ey + eh <= ty + th)); then
      [[ -z "$chrome_w" ]] && chrome_w=$((tw - ew)) && chrome_h=$((th - eh))
      ((tw - ew == chrome_w && th - eh == chrome_h)) && return 0
    fi
    sleep 0.1
  done
  fail "the editor is ${ew}x${eh} at $ex,$ey; the host's window ${tw}x${th} at $tx,$ty" \
    "(wanted the editor ${w}x${h} inside it, the window ${chrome_w:-?} x ${chrome_h:-?} larger)"
}

# Most pixels as the reference shows them: the curves may differ while the tone plays.
shows_editor() {
  "$probe" compare "$editor" "$work/$1.png" 0.9 >/dev/null ||
    fail "the editor does not show the $1 editor"
}

# A real click (through the server, as the pointer gives it) on the size button of index i,
# which lies at x 10 + 28 i .. + 24, y 208 .. 232 below the layout's shift.
click_size() {
  local i=$1 ex ey ew eh
  read -r ex ey ew eh < <("$probe" geometry "$editor") || fail "no editor window"
  local dy=$((heights[current] - 266))
  xdotool mousemove $((ex + 22 + 28 * i)) $((ey + 220 + dy)) click 1
  editor_inside "${widths[i]}" "${heights[i]}"
  shows_editor "${names[i]}"
  current=$i
  echo "$host: ${names[i]} ${widths[i]}x${heights[i]}, inside the host's window" >&2
}

"$host" "${host_args[@]}" "$uri" >"$work/host.out" 2>&1 </dev/null &
host_pid=$!
"$probe" wait "$editor" >/dev/null || fail "no UI window"
editor_inside 464 266
shows_editor small
sleep 1
kill -0 "$host_pid" 2>/dev/null || fail "the host ended after opening the UI"
echo "$host: opens at 464x266" >&2

for i in 1 2 1 0 2 0; do click_size "$i"; done

"$probe" close "$top" || fail "cannot close the host's window"
if [[ "$top" == "$editor" ]]; then
  for _ in $(seq 1 100); do
    "$probe" find "$editor" || break
    sleep 0.1
  done
  "$probe" find "$editor" && fail "the UI's window is still there after it was closed"
  kill -0 "$host_pid" 2>/dev/null || fail "the host ended with the UI"
  kill -INT "$host_pid"
fi
status=0
for _ in $(seq 1 100); do
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$host_pid" 2>/dev/null && fail "the host still runs after its window was closed"
wait "$host_pid" || status=$?
host_pid=""
[[ $status -eq 0 ]] || fail "the host ended with status $status"
echo "ok"
