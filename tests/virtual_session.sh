# Sourced by the window and host tests: a virtual X server and a JACK server (dummy driver) of
# the test's own, each stopped by its PID. The caller defines `fail`, sets `work` to its
# temporary folder and calls stop_session from its cleanup.
xvfb_pid=""
jack_pid=""

# Xvfb picks a free display number itself and writes it to the descriptor given.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" >/dev/null \
    2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 1 300); do
    [[ -s "$work/display" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.1
  done
  [[ -s "$work/display" ]] || fail "Xvfb gave no display"
  export DISPLAY=":$(head -n1 "$work/display")"
}

# A server of the test's own name at the rate given, without a sound card.
start_jack() {
  export JACK_DEFAULT_SERVER="duoscope-test-$$-$1"
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r "$1" -p 256 \
    >"$work/jackd.log" 2>&1 &
  jack_pid=$!
  for _ in $(seq 1 100); do
    jack_lsp >/dev/null 2>&1 && return 0
    kill -0 "$jack_pid" 2>/dev/null || fail "jackd did not start: $(cat "$work/jackd.log")"
    sleep 0.1
  done
  fail "jackd did not answer"
}

stop_jack() {
  [[ -n "$jack_pid" ]] && kill "$jack_pid" 2>/dev/null && { wait "$jack_pid" 2>/dev/null || true; }
  jack_pid=""
}

stop_session() {
  stop_jack
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && { wait "$xvfb_pid" 2>/dev/null || true; }
  xvfb_pid=""
}
