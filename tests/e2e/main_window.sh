#!/usr/bin/env bash
# The main window on two directory drives: title, place, buttons, headers, bars; a typed letter
# opens that drive's pie; closing the main window ends the program with 0, pie or no pie.
source "$(dirname "$0")/lib/common.bash"
# The geometry below is that of the bitmap face's 8 x 16 cell.
export ORBISECT_FONT=Terminus
need_x "$@"
start_on_drives
frame_geometry "$MAIN"
# Two drives with 8 x 16 cells: a frame 140 high, the desktop's width, centred and one cell lower;
# a window manager's decoration lies inside it.
[ "$FX,$FY,$FW,$FH" = "0,330,1024,140" ] ||
  fail "main window frame at $FX,$FY size ${FW}x$FH, not 0,330 1024x140"
main_offset "$MAIN"
# Both buttons' letters and the Kb header's title are on the screen.
table_drawn() {
  shows 000000 10 $((4 + OX)) $((413 + OY)) 12 14 && shows 000000 10 $((4 + OX)) $((433 + OY)) 12 14 &&
    shows 000000 20 $((140 + OX)) $((394 + OY)) 124 14
}
shot table "the table is not drawn" table_drawn
BG=$(pel $((600 + OX)) $((380 + OY)))

# Client rows from the bottom edge (screen y 469): C: button (2, 40), D: button (2, 20), 16 x 20.
for b in "C: 410" "D: 430"; do
  set -- $b
  [ "$(count_not $((2 + OX)) $(($2 + OY)) 16 20 "$BG")" -ge 100 ] || fail "no $1 button at (2, $2)"
  [ "$(count_is $((4 + OX)) $(($2 + 3 + OY)) 12 14 000000)" -ge 10 ] || fail "the $1 button has no text"
done
# Header group boxes at x 24, 100, 136, from client y 16 to 75.
for x in 24 100 136; do
  [ "$(count_not $((x - 1 + OX)) $((400 + OY)) 3 50 "$BG")" -ge 45 ] || fail "no header box edge at x $x"
done
[ "$(count_is $((140 + OX)) $((394 + OY)) 124 14 000000)" -ge 20 ] || fail "the Kb header has no title"
# The Kb cells are five characters wide, or as wide as the widest figure in KB of the file
# system the fixture lies on; the bars start 2 pels right of the Kb header and end 3 pels short
# of the client's right edge.
read -r frsize blocks avail < <(stat -f -c '%S %b %a' "$C")
digits=5
for kb in $((blocks * frsize / 1024)) $((avail * frsize / 1024)); do
  [ ${#kb} -gt $digits ] && digits=${#kb}
done
xbar=$((136 + (3 * digits + 1) * 8 + 2 + OX))
xend=$((X + WIDTH - 3))
span=$((xend - xbar - 20))
for top in $((411 + OY)) $((431 + OY)); do
  [ "$(count_not $xbar $((top + 1)) 1 12 "$BG")" -eq 12 ] || fail "bar at y $top: no left end at $xbar"
  [ "$(count_not $xend $((top + 1)) 1 12 "$BG")" -eq 12 ] || fail "bar at y $top: no right end"
  [ "$(count_not $((xbar + 10)) "$top" $span 1 "$BG")" -ge $((span - 10)) ] ||
    fail "bar at y $top: no top edge"
  [ "$(count_not $((xend + 1)) "$top" 2 14 "$BG")" -eq 0 ] || fail "bar at y $top runs past $xend"
  halftone=$(count_is $((xbar + 1)) $((top + 2)) 2 8 "$BG")
  [ "$halftone" -ge 4 ] && [ "$halftone" -le 12 ] || fail "bar at y $top: used part not halftone"
done
# Only the main window is listed in the desktop's task bar (a bare server has no window manager
# to keep the hint).
if [ -n "${E2E_WM:-}" ]; then
  xprop -id "$MAIN" _NET_WM_STATE | grep SKIP_TASKBAR >/dev/null && fail "the main window is kept off the task bar"
fi

# Typing "d" presses the D: button: a pie window titled D:\ opens.
keys "$MAIN" d
PIE=$(wait_window 'D:\')
geometry "$PIE"
shot typed_d "the pie of D: is not drawn" shows 000000 100 "$X" "$Y" "$WIDTH" "$HEIGHT"
if [ -n "${E2E_WM:-}" ]; then
  xprop -id "$PIE" _NET_WM_STATE | grep _NET_WM_STATE_SKIP_TASKBAR >/dev/null ||
    fail "the pie window is listed in the task bar"
fi
# Closing the main window ends the program, also while a pie window is open.
quit_main
echo "PASS $E2E_NAME"
