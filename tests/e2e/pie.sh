#!/usr/bin/env bash
# Pie windows: opened by the pointer, coloured slices, down into a directory and back with the
# legend, and Rescan closing every pie and leaving the focus on the C: button.
source "$(dirname "$0")/lib/common.bash"
need_x "$@"
make_drives
start_orb "$C" "$D"
MAIN=$(wait_window Orbisect)
main_offset "$MAIN"

# The D: button: client (2, 20), 16 x 20; the client's bottom edge is screen row 469 on a bare
# server.
click_at $((10 + OX)) $((440 + OY))
PIE=$(wait_window 'D:\')
pie_geometry "$PIE"
shot pie_root
# Slices in slot order: Alpha pink, Beta blue, Gamma cyan; tiny falls to the black remainder.
for colour in FF00FF 0000FF 00FFFF; do
  n=$(count_is "$PX" "$PY" "$PW" "$PH" $colour)
  [ "$n" -ge 2000 ] || fail "the root pie has $n pels of $colour"
done
[ "$(count_is "$PX" "$PY" "$PW" "$PH" 00FF00)" -eq 0 ] || fail "a fourth slice in the root pie"

click_alpha
wait_window 'D:\Alpha\' >/dev/null
shot pie_alpha
# One subdirectory slice of three legend slots takes colour 3, not 1: cyan.
[ "$(count_is "$PX" "$PY" "$PW" "$PH" 00FFFF)" -ge 2000 ] || fail "Alpha's pie has no Inner slice"
[ "$(count_is "$PX" "$PY" "$PW" "$PH" FF00FF)" -eq 0 ] || fail "Alpha's pie shows the root's slices"
[ "$(count_is "$PX" "$PY" "$PW" "$PH" 0000FF)" -eq 0 ] || fail "Alpha's pie shows the root's slices"
has_window 'D:\' && fail "the title did not follow the way down"
click_cd_up
wait_window 'D:\' >/dev/null
shot pie_back
[ "$(count_is "$PX" "$PY" "$PW" "$PH" FF00FF)" -ge 2000 ] || fail "back at the root, no Alpha slice"
[ "$(count_is "$PX" "$PY" "$PW" "$PH" 00FFFF)" -ge 2000 ] || fail "back at the root, no Gamma slice"

# A second pie, then Rescan (Alt+R): every pie closes, the C: button has the focus.
keys "$MAIN" c
wait_window 'C:\' >/dev/null
keys "$MAIN" alt+r
wait_gone 'D:\'
wait_gone 'C:\'
kill -0 "$ORB_PID" || fail "Rescan ended the program"
shot rescanned
# The space bar presses the focused button: C:'s pie opens again.
keys "$MAIN" space
wait_window 'C:\' >/dev/null
has_window 'D:\' && fail "the space bar opened D: instead of C:"
close_window "$MAIN"
wait_exit
[ "$RC" -eq 0 ] || fail "exit code $RC"
echo "PASS $E2E_NAME"
