#!/usr/bin/env bash
# The effect module exports exactly its seven entry points as functions.
set -euo pipefail
module="$1"
expected="ACFCanUnloadNow ACFGetClassFactory ACFGetSDKVersion ACFRegisterComponent ACFRegisterPlugin ACFShutdown ACFStartup"
actual=$(nm -D --defined-only "$module" | awk '$2 == "T" { print $3 }' | sort | tr '\n' ' ' | sed 's/ $//')
if [[ "$actual" != "$expected" ]]; then
  echo "exported functions: '$actual'" >&2
  echo "expected:           '$expected'" >&2
  exit 1
fi
