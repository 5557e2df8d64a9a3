#!/usr/bin/env bash
# Windows destroyed from outside (xdotool windowclose): a pie, the About box and the main window
# each close as their close button would close them; no report of the X errors that follow, no
# spinning, and the program goes on. Requests about a window already gone are let pass; one the
# server refuses for another reason ends the process with one line.
source "$(dirname "$0")/lib/common.bash"
need_x "$@"
make_drives

c++ -std=c++20 -o "$TMP/xerrors" "$E2E_LIB/xerrors.cpp" "$E2E_LIB/../../../os2/host/sdl_x11lost.cpp" \
  $(pkg-config --cflags --libs sdl2) -lX11 || fail "cannot build the X error probe"
out=$("$TMP/xerrors" 2>"$TMP/err") || fail "requests about a gone window ended the probe"
[ "$out" = alive ] && [ ! -s "$TMP/err" ] || fail "the probe said: $out"
rc=0
out=$("$TMP/xerrors" refused 2>"$TMP/err") || rc=$?
[ "$rc" -eq 1 ] && [ "$out" = alive ] || fail "a refused request: status $rc, said $out"
[ "$(wc -l <"$TMP/err")" -eq 1 ] && grep -q '^orbisect: the display refused a request: BadValue' \
  "$TMP/err" || fail "a refused request: $(cat "$TMP/err")"
: >"$TMP/err"

start_main "$C" "$D"
# Clock ticks of processor time the program took, user and system.
ticks() { awk '{ print $14 + $15 }' "/proc/$ORB_PID/stat"; }
idle() {
  local before
  before=$(ticks)
  sleep 1
  [ $(($(ticks) - before)) -lt 30 ] || fail "the program keeps busy after $1 went"
}

for round in 1 2; do
  keys "$MAIN" d
  PIE=$(wait_window 'D:\')
  xdotool windowclose "$PIE" 2>/dev/null || true
  wait_gone 'D:\'
  kill -0 "$ORB_PID" 2>/dev/null || fail "the pie's end ended the program"
  idle "the pie"
done

keys "$MAIN" alt+a
wait_until 5 "About opened no box" has_other
xdotool windowclose "$(others | head -1)" 2>/dev/null || true
wait_until 5 "the About box is still there" no_other
idle "the About box"
# The main window takes input again: the box let it go.
keys "$MAIN" d
PIE=$(wait_window 'D:\')
close_window "$PIE"
wait_gone 'D:\'

xdotool windowclose "$MAIN" 2>/dev/null || true
wait_exit
[ "$RC" -eq 0 ] || fail "exit code $RC after the main window went"
said_nothing || fail "the program wrote to standard error"
echo "PASS $E2E_NAME"
