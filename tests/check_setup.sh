#!/usr/bin/env bash
# tools/setup.sh against a fake system: quiet when everything is installed; when packages are
# missing and it may not install, it names them, says how to install them and fails.
set -euo pipefail
setup="$1"
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT

write() { printf '#!/usr/bin/env bash\n%s\n' "$2" > "$fake/$1"; chmod +x "$fake/$1"; }
write id 'echo 1000'
write sudo 'exit 1'
write apt-get 'echo "apt-get must not run" >&2; exit 99'

# Everything installed: no output, success.
write dpkg-query 'echo "install ok installed"'
out=$(PATH="$fake:$PATH" bash "$setup" 2>&1)
[[ -z "$out" ]] || { echo "expected silence, got: $out" >&2; exit 1; }

# libfftw3-dev missing, not root, no sudo: a clear message and a non-zero exit.
write dpkg-query '[[ "$3" == libfftw3-dev ]] && exit 1; echo "install ok installed"'
set +e
out=$(PATH="$fake:$PATH" bash "$setup" 2>&1)
rc=$?
set -e
[[ $rc -ne 0 ]] || { echo "expected failure" >&2; exit 1; }
grep -q "missing Debian packages: libfftw3-dev" <<<"$out" || { echo "no package list: $out" >&2; exit 1; }
grep -q "apt-get install" <<<"$out" || { echo "no install hint: $out" >&2; exit 1; }
grep -q "apt-get must not run" <<<"$out" && { echo "tried to install: $out" >&2; exit 1; }
exit 0
