#!/usr/bin/env bash
# A whole session under valgrind: open pies on two drives, walk down and back up, rescan, quit.
# No memory error, nothing definitely lost, and no descriptor left open at the end.
source "$(dirname "$0")/lib/common.bash"
# valgrind cannot run a binary built with the sanitizers: that build has its own checks.
if ldd "$ORB" | grep -q 'libasan'; then
  echo "SKIP $E2E_NAME: sanitizer build"
  exit 77
fi
need_x "$@"
make_drives
valgrind --quiet --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
  --error-exitcode=99 --track-fds=yes --suppressions="$E2E_LIB/valgrind.supp" --log-file="$TMP/vg" "$ORB" "$C" "$D" >"$TMP/out" 2>"$TMP/err" &
ORB_PID=$!
MAIN=$(wait_window Orbisect)

# Everything runs many times slower under valgrind: let each window settle before it is used.
settle() { sleep 3; }
settle
keys "$MAIN" d
PIE=$(wait_window 'D:\')
settle
pie_geometry "$PIE"
click_alpha
wait_window 'D:\Alpha\' >/dev/null
settle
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
for _ in $(seq 300); do kill -0 "$ORB_PID" 2>/dev/null || break; sleep 0.1; done
RC=0
wait "$ORB_PID" || RC=$?
ORB_PID=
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
