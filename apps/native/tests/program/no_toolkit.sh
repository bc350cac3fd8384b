#!/usr/bin/env bash
# The program file itself needs no windowing library: the dump-server role must
# not map, relocate and initialise them. Only the backend module beside it does.
set -euo pipefail
program=$1 module=$2
toolkit='lib(gtk|gdk|webkit2gtk|javascriptcoregtk)-'
# Read whole first: a failing ldd ends the check, and no reader stops it midway.
program_libs=$(ldd "$program")
module_libs=$(ldd "$module")
if grep -E "$toolkit" <<<"$program_libs"; then
  echo "FAIL: $program needs the windowing libraries above" >&2
  exit 1
fi
grep -E "$toolkit" <<<"$module_libs" >/dev/null || { echo "FAIL: $module does not carry the windowing libraries" >&2; exit 1; }
echo "program without toolkit: ok"
