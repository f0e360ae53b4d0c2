#!/usr/bin/env bash
# Checks of the LV2 bundle with Debian's LV2 tools, one mode per test:
#   check_lv2.sh exports BINARY                 the binary exports lv2_descriptor only
#   check_lv2.sh info BUNDLE MONO_URI STEREO_URI lv2info shows both plug-ins and their ports
#   check_lv2.sh validate BUNDLE                the Turtle files pass lv2_validate
#   check_lv2.sh apply BUNDLE WAVTOOL MONO_URI STEREO_URI
#                                               lv2apply passes the main channels through
#   check_lv2.sh install CMAKE BUILD BUNDLE_NAME MONO_URI LIBDIR
#                                               cmake --install puts a working bundle in place
set -euo pipefail
fail() { echo "check_lv2: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An LV2 path holding the bundle and the core.lv2 bundle, so that lilv knows the plug-in
# classes, without the rest of the system's plug-ins.
lv2_path_for() {
  mkdir -p "$work/lv2"
  ln -sfn "$(cd "$1" && pwd)" "$work/lv2/$(basename "$1")"
  if [[ -d /usr/lib/lv2/core.lv2 ]]; then
    ln -sfn /usr/lib/lv2/core.lv2 "$work/lv2/core.lv2"
  fi
  echo "$work/lv2"
}

# The lv2info block of port index $2 in the text $1.
port_block() {
  awk -v want="Port $2:" '$0 ~ /^\tPort [0-9]+:$/ { on = ($1 " " $2 == want) } on' <<<"$1"
}

# port index, symbol, and the properties and designation its block must show.
check_ports() {
  local info="$1"
  shift
  local entry index symbol block word words
  for entry in "$@"; do
    read -r index symbol rest <<<"$entry"
    read -ra words <<<"$rest"
    block=$(port_block "$info" "$index")
    [[ -n "$block" ]] || fail "no port $index"
    grep -Eq "Symbol: +$symbol\$" <<<"$block" || fail "port $index is not '$symbol': $block"
    for word in "${words[@]}"; do
      grep -q "$word" <<<"$block" || fail "port $index ($symbol) lacks $word"
    done
  done
  [[ -z "$(port_block "$info" $#)" ]] || fail "more than $# ports"
}

mode="${1:-}"
case "$mode" in
exports)
  binary="$2"
  actual=$(nm -D --defined-only "$binary" | awk '$2 ~ /^[A-Za-z]$/ { print $3 }' | sort | tr '\n' ' ')
  [[ "$actual" == "lv2_descriptor " ]] || fail "exported symbols: '$actual'"
  ;;

info)
  bundle="$2"
  path=$(lv2_path_for "$bundle")
  listed=$(LV2_PATH="$path" lv2ls)
  for uri in "$3" "$4"; do
    grep -qxF "$uri" <<<"$listed" || fail "lv2ls does not list $uri: $listed"
  done
  core="lv2core#"
  mono=$(LV2_PATH="$path" lv2info "$3")
  stereo=$(LV2_PATH="$path" lv2info "$4")
  for pair in "mono:OV Duoscope (mono)" "stereo:OV Duoscope (stereo)"; do
    var=${pair%%:*}
    name=${pair#*:}
    text=${!var}
    grep -Eq "Name: +$(sed 's/[()]/\\&/g' <<<"$name")\$" <<<"$text" || fail "$var: no name '$name'"
    grep -Eq "Class: +Analyser Plugin\$" <<<"$text" || fail "$var: not an analyser"
    grep -Eq "Author: +Orvale\$" <<<"$text" || fail "$var: author is not Orvale"
    grep -q "${core}hardRTCapable" <<<"$text" || fail "$var: not hard-RT capable"
    grep -q "urid#map" <<<"$text" || fail "$var: urid:map is not optional"
    grep -q "state#interface" <<<"$text" || fail "$var: no state interface"
    ! grep -q "Required Features" <<<"$text" || fail "$var requires features"
  done
  grep -Eq "Has latency: +yes, reported by port 5\$" <<<"$mono" || fail "mono: no latency port 5"
  grep -Eq "Has latency: +yes, reported by port 7\$" <<<"$stereo" || fail "stereo: no latency port 7"
  sidechain="${core}AudioPort ${core}InputPort ${core}isSideChain ${core}connectionOptional"
  enabled="${core}ControlPort ${core}InputPort ${core}enabled ${core}toggled Default:.*1.0"
  control="atom#AtomPort ${core}InputPort ${core}control ${core}connectionOptional"
  latency="${core}ControlPort ${core}OutputPort ${core}latency ${core}reportsLatency"
  # The analysis settings: integer enumerations from 0, one scale point per value (a dot
  # stands for each space of lv2info's "N = \"label\"").
  setting="${core}ControlPort ${core}InputPort ${core}integer ${core}enumeration Default:.*0.0"
  points() {
    local i=0 label out=""
    for label in "$@"; do
      out+=" [[:space:]]$i.=.\"$label\"\$"
      i=$((i + 1))
    done
    echo "$setting Maximum:.*$((i - 1)).0$out"
  }
  channel=$(points left right mid side)
  smooth=$(points off 1/24 1/12 1/6 1/3 1)
  match=$(points off on)
  average=$(points seed slow infinite)
  check_ports "$mono" \
    "0 in ${core}AudioPort ${core}InputPort #mono-in port-groups#center" \
    "1 sidechain $sidechain #mono-sidechain" \
    "2 out ${core}AudioPort ${core}OutputPort #mono-out port-groups#center" \
    "3 enabled $enabled" \
    "4 control $control" \
    "5 latency $latency" \
    "6 channel $channel" "7 smooth $smooth" "8 match $match" "9 average $average"
  check_ports "$stereo" \
    "0 in_l ${core}AudioPort ${core}InputPort #stereo-in port-groups#left" \
    "1 in_r ${core}AudioPort ${core}InputPort #stereo-in port-groups#right" \
    "2 sidechain $sidechain #stereo-sidechain" \
    "3 out_l ${core}AudioPort ${core}OutputPort #stereo-out port-groups#left" \
    "4 out_r ${core}AudioPort ${core}OutputPort #stereo-out port-groups#right" \
    "5 enabled $enabled" \
    "6 control $control" \
    "7 latency $latency" \
    "8 channel $channel" "9 smooth $smooth" "10 match $match" "11 average $average"
  # The groups: the side-chain group belongs to the main input, the output comes from it.
  ttl=$(sordi -o ntriples "file://$(cd "$bundle" && pwd)/ov-duoscope.ttl")
  pg="http://lv2plug.in/ns/ext/port-groups#"
  for kind in mono stereo; do
    base="https://orvale.example/plugins/ov-duoscope#$kind"
    for triple in "<$base-sidechain> <${pg}sideChainOf> <$base-in>" \
      "<$base-out> <${pg}source> <$base-in>" \
      "<$base> <${pg}mainInput> <$base-in>" \
      "<$base> <${pg}mainOutput> <$base-out>"; do
      grep -qF "$triple ." <<<"$ttl" || fail "missing: $triple"
    done
  done
  ;;

validate)
  bundle="$2"
  # lv2_validate's exit status does not tell; its last line does.
  output=$(lv2_validate "$bundle"/*.ttl 2>&1 || true)
  last=$(tail -n 1 <<<"$output")
  [[ "$last" == "Found 0 errors "* ]] || fail "lv2_validate: $output"
  ;;

apply)
  bundle="$2"
  wavtool="$3"
  path=$(lv2_path_for "$bundle")
  # uri, main channels; each with a silent and a noisy side-chain, enabled and bypassed.
  for plugin in "$4 1" "$5 2"; do
    read -r uri channels <<<"$plugin"
    for sidechain in silent noise; do
      in="$work/in-$channels-$sidechain.wav"
      "$wavtool" write "$in" "$channels" "$sidechain" 44100 44100
      for enabled in 1 0; do
        out="$work/out-$channels-$sidechain-$enabled.wav"
        LV2_PATH="$path" lv2apply -i "$in" -o "$out" -c enabled "$enabled" "$uri" ||
          fail "lv2apply $uri on $sidechain side-chain, enabled $enabled: exit $?"
        "$wavtool" compare "$in" "$out" "$channels" ||
          fail "$uri, $sidechain side-chain, enabled $enabled: output differs from the input"
      done
    done
  done
  ;;

install)
  cmake="$2"
  build="$3"
  name="$4"
  uri="$5"
  libdir="$6"
  prefix="$work/prefix"
  "$cmake" --install "$build" --prefix "$prefix" --component lv2 >/dev/null
  installed="$prefix/$libdir/lv2/$name"
  for f in manifest.ttl ov-duoscope.ttl ov-duoscope_lv2.so resources/dummy.txt resources/font.ttf \
    resources/tahoma.ttf resources/tahomabd.ttf resources/OV-Duoscope_manual-EN.pdf resources/resources/img/background.png; do
    [[ -s "$installed/$f" ]] || fail "$f is not installed in $installed"
  done
  diff -r "$build/resources" "$installed/resources" >/dev/null || fail "installed resources differ"
  info=$(LV2_PATH="$prefix/$libdir/lv2" lv2info "$uri")
  grep -qF "Binary:            file://$installed/ov-duoscope_lv2.so" <<<"$info" ||
    fail "lv2info does not find the installed binary: $info"
  ;;

*)
  fail "unknown mode '$mode'"
  ;;
esac
exit 0
