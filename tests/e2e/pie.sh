#!/usr/bin/env bash
# Pie windows: opened by the pointer, coloured slices, down into a directory and back with the
# legend, and Rescan closing every pie and leaving the focus on the C: button.
source "$(dirname "$0")/lib/common.bash"
need_x "$@"
start_on_drives

# The D: button: client (2, 20), 16 x 20; the client's bottom edge is screen row 469 on a bare
# server.
click_at $((10 + OX)) $((440 + OY))
PIE=$(wait_window 'D:\')
pie_geometry "$PIE"
shows_in_pie() { shows "$1" "$2" "$PX" "$PY" "$PW" "$PH"; }
lacks_in_pie() { [ "$(count_is "$PX" "$PY" "$PW" "$PH" "$1")" -eq 0 ]; }
root_drawn() { shows_in_pie FF00FF 2000 && shows_in_pie 0000FF 2000 && shows_in_pie 00FFFF 2000; }
alpha_drawn() { shows_in_pie 00FFFF 2000 && lacks_in_pie FF00FF && lacks_in_pie 0000FF; }
back_drawn() { shows_in_pie FF00FF 2000 && shows_in_pie 00FFFF 2000; }
shot pie_root "the root pie is not drawn" root_drawn
# Slices in slot order: Alpha pink, Beta blue, Gamma cyan; tiny falls to the black remainder.
for colour in FF00FF 0000FF 00FFFF; do
  n=$(count_is "$PX" "$PY" "$PW" "$PH" $colour)
  [ "$n" -ge 2000 ] || fail "the root pie has $n pels of $colour"
done
[ "$(count_is "$PX" "$PY" "$PW" "$PH" 00FF00)" -eq 0 ] || fail "a fourth slice in the root pie"

click_alpha
wait_window 'D:\Alpha\' >/dev/null
shot pie_alpha "Alpha's pie is not drawn" alpha_drawn
# One subdirectory slice of three legend slots takes colour 3, not 1: cyan.
[ "$(count_is "$PX" "$PY" "$PW" "$PH" 00FFFF)" -ge 2000 ] || fail "Alpha's pie has no Inner slice"
[ "$(count_is "$PX" "$PY" "$PW" "$PH" FF00FF)" -eq 0 ] || fail "Alpha's pie shows the root's slices"
[ "$(count_is "$PX" "$PY" "$PW" "$PH" 0000FF)" -eq 0 ] || fail "Alpha's pie shows the root's slices"
has_window 'D:\' && fail "the title did not follow the way down"
click_cd_up
wait_window 'D:\' >/dev/null
shot pie_back "the root pie is not drawn again" back_drawn
[ "$(count_is "$PX" "$PY" "$PW" "$PH" FF00FF)" -ge 2000 ] || fail "back at the root, no Alpha slice"
[ "$(count_is "$PX" "$PY" "$PW" "$PH" 00FFFF)" -ge 2000 ] || fail "back at the root, no Gamma slice"

# A second pie, then Rescan (Alt+R): every pie closes, the C: button has the focus.
keys "$MAIN" c
wait_window 'C:\' >/dev/null
keys "$MAIN" alt+r
wait_gone 'D:\'
wait_gone 'C:\'
kill -0 "$ORB_PID" || fail "Rescan ended the program"
shot rescanned "the main window is not drawn after Rescan" shows 000000 10 $((4 + OX)) $((413 + OY)) 12 14
# The space bar presses the focused button: C:'s pie opens again.
keys "$MAIN" space
wait_window 'C:\' >/dev/null
has_window 'D:\' && fail "the space bar opened D: instead of C:"
quit_main
echo "PASS $E2E_NAME"
