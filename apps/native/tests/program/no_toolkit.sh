#!/usr/bin/env bash
# The program file itself needs no windowing library: the dump-server role must
# not map, relocate and initialise them. Only the backend module beside it does.
set -euo pipefail
program=$1 module=$2
toolkit='lib(gtk|gdk|webkit2gtk|javascriptcoregtk)-'
if ldd "$program" | grep -E "$toolkit"; then
  echo "FAIL: $program needs the windowing libraries above" >&2
  exit 1
fi
ldd "$module" | grep -qE "$toolkit" || { echo "FAIL: $module does not carry the windowing libraries" >&2; exit 1; }
echo "program without toolkit: ok"
