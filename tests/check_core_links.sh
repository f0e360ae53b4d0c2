#!/usr/bin/env bash
# The signal-processing core's programs need no library of the editor: no OpenGL, EGL, GLEW,
# Cairo, FreeType, libpng or X11 among their shared-library dependencies.
set -euo pipefail
status=0
for program in "$@"; do
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  if [[ -z "$needed" ]]; then
    echo "$program: no dynamic section read" >&2
    status=1
  fi
  drawing=$(grep -E '^lib(GL|EGL|OpenGL|GLEW|cairo|freetype|png|X11|Xext)[.-]' <<<"$needed" || true)
  if [[ -n "$drawing" ]]; then
    echo "$(basename "$program") links $(tr '\n' ' ' <<<"$drawing")" >&2
    status=1
  fi
done
exit $status
