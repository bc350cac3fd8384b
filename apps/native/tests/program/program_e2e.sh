#!/usr/bin/env bash
# The real program in a real window on a screen smaller than its configured
# window: it opens, fits the window to the work area, draws the start page,
# runs the one-time clean-up once, and its dump-server role opens no window.
set -euo pipefail
program=$1
work=$(mktemp -d)
trap '[ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data"
mkdir -p "$HOME"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Polls `condition` (a shell command) every 0.2 s for up to `seconds`: a
# loaded machine may take long to show a window or draw it.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

state() { kill -0 "$pid" 2>/dev/null && echo "still running" || echo "it ended"; }
window_shown() { xwininfo -root -tree | grep -q '"Tessavondri": ("tessavondri"'; }

start() {
  "$program" 2>"$work/stderr-$1" &
  pid=$!
  wait_for 120 window_shown || fail "no window titled Tessavondri appeared ($(state)); its errors: $(cat "$work/stderr-$1")"
}

geometry() { xwininfo -name Tessavondri | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}'; }
fitted() { [ "$(geometry)" = "1280x720" ]; }

colours() {
  import -window root "$work/shot.png" 2>/dev/null && convert "$work/shot.png" -format '%k' info:
}
drawn() { [ "$(colours || echo 0)" -gt 8 ]; }

cleanup_done() { grep -qx 'legacy cleanup: done' "$work/stderr-first"; }

stop() {
  kill "$pid"
  wait "$pid" || true
  pid=
}

start first
wait_for 120 fitted || fail "window is $(geometry), not fitted to the 1280x720 work area"
wait_for 120 drawn || fail "the screen shows only $(colours) colours: nothing was drawn"
wait_for 120 cleanup_done || fail "first run did not finish the clean-up: $(cat "$work/stderr-first")"
stop

grep -q 'skipping updater plugin registration' "$work/stderr-first" && fail "the shipped configuration skipped the updater"
[ -f "$XDG_DATA_HOME/com.tessavondri.app/legacy-cleanup-v1" ] || fail "no clean-up marker"

# The clean-up starts before the window shows; with its marker in place it
# writes nothing.
start second
stop
grep -q 'legacy cleanup' "$work/stderr-second" && fail "second run repeated the clean-up: $(cat "$work/stderr-second")"

# No display at all: a window would fail, so exit status 0 shows none was opened.
status=0
env -u DISPLAY timeout 30 "$program" "--crash-reporter-server=e2e-probe-$$" || status=$?
[ "$status" -eq 0 ] || fail "dump-server role ended with status $status"
echo "program end to end: ok"
