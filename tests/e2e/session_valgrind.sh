#!/usr/bin/env bash
# A whole session under valgrind: open pies on two drives, walk down and back up, rescan, quit.
# No memory error, nothing definitely lost, and no descriptor left open at the end.
source "$(dirname "$0")/lib/common.bash"
# valgrind cannot run a binary built with the sanitizers: that build has its own checks. (Not
# `ldd | grep -q`: grep leaving early can fail the pipeline with ldd's broken pipe.)
if [[ $(ldd "$ORB") == *libasan* ]]; then
  echo "SKIP $E2E_NAME: sanitizer build"
  exit 77
fi
need_x "$@"
make_drives
valgrind --quiet --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
  --error-exitcode=99 --track-fds=yes --suppressions="$E2E_LIB/valgrind.supp" --log-file="$TMP/vg" "$ORB" "$C" "$D" >"$TMP/out" 2>"$TMP/err" &
ORB_PID=$!
MAIN=$(wait_window Orbisect)

# Everything runs many times slower under valgrind: each window is used once it is drawn.
E2E_DRAW_TIMEOUT=60
main_offset "$MAIN"
shot main "the main window is not drawn" shows 000000 10 $((4 + OX)) $((413 + OY)) 12 14
keys "$MAIN" d
PIE=$(wait_window 'D:\')
pie_geometry "$PIE"
shot root "the pie of D: is not drawn" shows 000000 100 "$PX" "$PY" "$PW" "$PH"
click_alpha
wait_window 'D:\Alpha\' >/dev/null
# Alpha's own pie: its one subdirectory in cyan, none of the root's pink slice.
alpha_drawn() { shows 00FFFF 2000 "$PX" "$PY" "$PW" "$PH" && [ "$(count_is "$PX" "$PY" "$PW" "$PH" FF00FF)" -eq 0 ]; }
shot alpha "Alpha's pie is not drawn" alpha_drawn
click_cd_up
wait_window 'D:\' >/dev/null
keys "$MAIN" c
wait_window 'C:\' >/dev/null
keys "$MAIN" alt+r
wait_gone 'D:\'
wait_gone 'C:\'
keys "$MAIN" d
wait_window 'D:\' >/dev/null
close_window "$MAIN"
# Its leak check at the end takes a while of its own.
wait_exit 60
if [ "$RC" -ne 0 ]; then
  cat "$TMP/vg" >&2
  fail "exit code $RC under valgrind (99: memory errors or leaks)"
fi
# Every descriptor still open at the end was there when the program started (the standard
# ones, valgrind's log, whatever the test runner passes on): the program opened and kept none.
grep -q 'FILE DESCRIPTORS:' "$TMP/vg" || fail "valgrind reported no descriptors"
kept=$(awk '/^==[0-9]+== Open (file descriptor|AF_UNIX socket) / { fd = $0; getline; if ($0 !~ /inherited from parent/) print fd }' "$TMP/vg")
[ -z "$kept" ] || fail "descriptors left open: $kept"
echo "PASS $E2E_NAME"
