#!/usr/bin/env bash
# The editor's windows on a virtual X server of the test's own (Xvfb, on a free display):
#   check_window.sh view PROBE DUOSCOPE
#     `duoscope view` opens a 464 x 266 window showing the editor as the effect composes it; a
#     click on the medium size button makes it 752 x 428, still showing the editor; closing the
#     window ends the program with status 0. With --size big it opens at 1040 x 592 showing the
#     big editor; an unknown size is refused before any window opens.
#   check_window.sh lv2 PROBE DUOSCOPE HOST LV2_DIR PLUGIN_URI
#     the LV2 UI, in a suil host, shows the editor embedded in the host's window; a click on the
#     medium button asks the host to resize to 752 x 428 and resizes the editor's window; a
#     size the host offers gives the largest editor size within it, and the host's window is
#     left at the size the host asked for after; a state the host restores
#     while the UI is open has the UI write the settings it changed to their ports.
#   check_window.sh jack PROBE DUOSCOPE
#     with a JACK server of the test's own (dummy driver) at the file's rate, `duoscope view`
#     plays to it, its outputs connected to the server's playback ports; with a server at
#     another rate it plays without sound and says why.
# Exit 77 (skipped) only when Xvfb is not installed.
set -euo pipefail
mode="$1"
probe="$2"
duoscope="$3"
# In the address-sanitizer build the programs' address checks stay on, not their leak check:
# clang 14's leak checker now and then crashes in its exit scan of a program that loaded the
# effect module and ran GL ("Tracer caught signal 11"), a fault of its own, whose status fails
# the run. The in-process editor tests keep the leak check. (No effect in the other builds.)
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 77; }

work=$(mktemp -d)
app_pid=""
# shellcheck source=tests/virtual_session.sh
source "$(dirname "$0")/virtual_session.sh"
cleanup() {
  set +e  # a killed process's status must not cut the cleanup short
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  stop_session
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [[ -f "$work/app.out" ]] && sed 's/^/  app: /' "$work/app.out" >&2
  exit 1
}

start_xvfb

# The tone, and the editor as the effect composes it without a window: the references.
"$probe" tone "$work/tone.wav" || fail "cannot write the tone"
"$duoscope" analyze "$work/tone.wav" --out "$work/small.png" --size small >/dev/null ||
  fail "no small reference picture"
"$duoscope" analyze "$work/tone.wav" --out "$work/medium.png" --size medium >/dev/null ||
  fail "no medium reference picture"
"$duoscope" analyze "$work/tone.wav" --out "$work/big.png" --size big >/dev/null ||
  fail "no big reference picture"

# The medium size button of the small editor spans x 38..62, y 208..232.
click_medium() {
  "$probe" click "$1" 50 220 || fail "cannot click into \"$1\""
}

# Most pixels as the reference shows them: the curves may differ while the tone plays.
shows_editor() {
  "$probe" compare "$1" "$2" 0.9 || fail "\"$1\" does not show the editor ($2)"
}

# Some time on, the LV2 host's window and the editor are still W x H and the host has made no
# offer beyond the COUNT the test caused: the editor leaves the host's own sizes alone. (The
# editor corrects a host that did not follow a size change after a quarter of a second.)
settled() {
  sleep 0.6
  "$probe" wait "LV2 test host" ${1/x/ } >/dev/null || fail "the host's window left $1"
  "$probe" wait "OV Duoscope" ${1/x/ } >/dev/null || fail "the editor left $1"
  made=$(grep -c "^offer " "$work/app.out" || true)
  [[ "$made" == "$2" ]] || fail "the host made $made offers, $2 expected"
}

# The window opens before the audio starts: waits for the line on where the audio goes.
audio_said() {
  for _ in $(seq 1 100); do
    grep -q "^duoscope: .*looping$" "$work/app.out" && return 0
    sleep 0.1
  done
}

case "$mode" in
  view)
    "$duoscope" view "$work/tone.wav" --print-sizes >"$work/app.out" 2>&1 &
    app_pid=$!
    size=$("$probe" wait "OV Duoscope") || fail "no window"
    [[ "$size" == "464x266" ]] || fail "the window opened at $size"
    shows_editor "OV Duoscope" "$work/small.png"
    audio_said
    grep -qE "^duoscope: (playing to JACK|no JACK server)" "$work/app.out" ||
      fail "no line on where the audio goes"

    click_medium "OV Duoscope"
    "$probe" wait "OV Duoscope" 752 428 >/dev/null || fail "the window did not grow to 752x428"
    shows_editor "OV Duoscope" "$work/medium.png"
    grep -qx "window 752x428" "$work/app.out" || fail "the window did not hear the new size"

    "$probe" close "OV Duoscope" || fail "cannot close the window"
    status=0
    wait "$app_pid" || status=$?
    app_pid=""
    [[ $status -eq 0 ]] || fail "duoscope view ended with status $status"

    "$duoscope" view "$work/tone.wav" --size big --print-sizes >"$work/app.out" 2>&1 &
    app_pid=$!
    size=$("$probe" wait "OV Duoscope") || fail "no window at --size big"
    [[ "$size" == "1040x592" ]] || fail "--size big opened at $size"
    for _ in $(seq 1 100); do
      grep -qx "window 1040x592" "$work/app.out" && break
      sleep 0.1
    done
    grep -qx "window 1040x592" "$work/app.out" || fail "--size big: no size line"
    shows_editor "OV Duoscope" "$work/big.png"
    "$probe" close "OV Duoscope" || fail "cannot close the window"
    status=0
    wait "$app_pid" || status=$?
    app_pid=""
    [[ $status -eq 0 ]] || fail "duoscope view --size big ended with status $status"
    "$duoscope" view "$work/tone.wav" --size huge >"$work/app.out" 2>&1 &&
      fail "--size huge was taken"
    grep -q "size" "$work/app.out" || fail "--size huge: no message naming the option"
    ;;
  lv2)
    host="$4"
    export LV2_PATH="$5"
    uri="$6"
    "$host" "$uri" >"$work/app.out" 2>"$work/app.err" &
    app_pid=$!
    size=$("$probe" wait "OV Duoscope") || fail "no UI window"
    [[ "$size" == "464x266" ]] || fail "the UI opened at $size"
    "$probe" wait "LV2 test host" 464 266 >/dev/null || fail "the host was not asked for 464x266"
    shows_editor "OV Duoscope" "$work/small.png"

    click_medium "OV Duoscope"
    "$probe" wait "OV Duoscope" 752 428 >/dev/null || fail "the UI did not grow to 752x428"
    "$probe" wait "LV2 test host" 752 428 >/dev/null || fail "the host was not asked for 752x428"
    grep -qx "resize 752x428" "$work/app.out" || fail "no ui:resize request for 752x428"
    shows_editor "OV Duoscope" "$work/medium.png"
    settled 752x428 0

    # The host offers the UI the size its window took: the editor takes the largest of its
    # sizes within it (the small one when none fits) and the host is asked for that size.
    offers=0
    while read -r offered taken; do
      "$probe" resize "LV2 test host" ${offered/x/ } || fail "cannot resize the host's window"
      "$probe" wait "OV Duoscope" ${taken/x/ } >/dev/null ||
        fail "offered $offered, the editor did not take $taken"
      "$probe" wait "LV2 test host" ${taken/x/ } >/dev/null ||
        fail "offered $offered, the host was not asked for $taken"
      grep -qx "offer $offered" "$work/app.out" || fail "the host did not offer $offered"
      offers=$((offers + 1))
      settled "$taken" "$offers"
    done <<'SIZES'
2000x1000 1040x592
800x500 752x428
300x200 464x266
1040x592 1040x592
1039x592 752x428
SIZES

    "$probe" close "LV2 test host" || fail "cannot close the host's window"
    status=0
    wait "$app_pid" || status=$?
    app_pid=""
    [[ $status -eq 0 ]] || fail "the host ended with status $status"
    # Standard output is the host's: the UI writes nothing there.
    if grep -vE "^(resize|offer) [0-9]+x[0-9]+$" "$work/app.out"; then
      fail "the UI wrote to standard output"
    fi

    # A state restored while the UI is open: the UI writes the settings it changed to their
    # ports (the average stays at its default, 0), and the host's ports hold them after. (The
    # UI asks for its first size, as above.)
    "$host" "$uri" 3,2,1,0 >"$work/restore.out" 2>"$work/restore.err" ||
      fail "the host with a restored state ended with status $?: $(cat "$work/restore.err")"
    expected=$(printf '%s\n' "port channel 3" "port smooth 2" "port match 1" \
      "settings ports 3 2 1 0")
    written=$(grep -v '^resize ' "$work/restore.out" || true)
    [[ "$written" == "$expected" ]] || fail "after the restore the UI wrote: $written"
    ;;
  jack)
    view_until_closed() {
      "$duoscope" view "$work/tone.wav" >"$work/app.out" 2>&1 &
      app_pid=$!
      "$probe" wait "OV Duoscope" >/dev/null || fail "no window"
      audio_said
      "$@"
      "$probe" close "OV Duoscope" || fail "cannot close the window"
      status=0
      wait "$app_pid" || status=$?
      app_pid=""
      [[ $status -eq 0 ]] || fail "duoscope view ended with status $status"
    }
    plays_to_jack() {
      grep -qx "duoscope: playing to JACK at 48000 Hz, looping" "$work/app.out" ||
        fail "not playing to JACK"
      connections=$(jack_lsp -c)
      grep -A1 -x "OV Duoscope:out_1" <<<"$connections" | grep -q "system:playback_1" ||
        fail "out_1 is not connected to the playback: $connections"
    }
    plays_without_sound() {
      grep -q "JACK server runs at 44100 Hz, the files at 48000 Hz" "$work/app.out" ||
        fail "no word on the other rate"
      jack_lsp | grep -q "OV Duoscope" && fail "ports registered at the wrong rate"
      true
    }
    start_jack 48000
    view_until_closed plays_to_jack
    stop_jack
    start_jack 44100
    view_until_closed plays_without_sound
    stop_jack
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
echo "ok"
