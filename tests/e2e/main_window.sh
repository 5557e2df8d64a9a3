#!/usr/bin/env bash
# The main window on two directory drives: title, place, buttons, headers, bars; a typed letter
# opens that drive's pie; closing the main window ends the program with 0, pie or no pie.
source "$(dirname "$0")/lib/common.bash"
need_x "$@"
make_drives
start_orb "$C" "$D"
MAIN=$(wait_window Orbisect)
geometry "$MAIN"
# Two drives with 8 x 16 cells: a frame 140 high, the desktop's width, centred and one cell lower.
[ "$X,$Y,$WIDTH,$HEIGHT" = "0,330,1024,140" ] ||
  fail "main window at $X,$Y size ${WIDTH}x$HEIGHT, not 0,330 1024x140"
shot table
BG=$(pel 600 380)

# Client rows from the bottom edge (screen y 469): C: button (2, 40), D: button (2, 20), 16 x 20.
for b in "C: 410" "D: 430"; do
  set -- $b
  [ "$(count_not 2 "$2" 16 20 "$BG")" -ge 100 ] || fail "no $1 button at (2, $2)"
  [ "$(count_is 4 $(($2 + 3)) 12 14 000000)" -ge 10 ] || fail "the $1 button has no text"
done
# Header group boxes at x 24, 100, 136, from client y 16 to 75.
for x in 24 100 136; do
  [ "$(count_not $((x - 1)) 400 3 50 "$BG")" -ge 45 ] || fail "no header box edge at x $x"
done
[ "$(count_is 140 394 124 14 000000)" -ge 20 ] || fail "the Kb header has no title"
# The Kb cells are five characters wide, or as wide as the widest figure in KB of the file
# system the fixture lies on; the bars start 2 pels right of the Kb header and end at 1021.
read -r frsize blocks avail < <(stat -f -c '%S %b %a' "$C")
digits=5
for kb in $((blocks * frsize / 1024)) $((avail * frsize / 1024)); do
  [ ${#kb} -gt $digits ] && digits=${#kb}
done
xbar=$((136 + (3 * digits + 1) * 8 + 2))
span=$((1021 - xbar - 20))
for top in 411 431; do
  [ "$(count_not $xbar $((top + 1)) 1 12 "$BG")" -eq 12 ] || fail "bar at y $top: no left end at $xbar"
  [ "$(count_not 1021 $((top + 1)) 1 12 "$BG")" -eq 12 ] || fail "bar at y $top: no right end"
  [ "$(count_not $((xbar + 10)) "$top" $span 1 "$BG")" -ge $((span - 10)) ] ||
    fail "bar at y $top: no top edge"
  [ "$(count_not 1022 "$top" 2 14 "$BG")" -eq 0 ] || fail "bar at y $top runs past 1021"
  halftone=$(count_is $((xbar + 1)) $((top + 2)) 2 8 "$BG")
  [ "$halftone" -ge 4 ] && [ "$halftone" -le 12 ] || fail "bar at y $top: used part not halftone"
done

# Typing "d" presses the D: button: a pie window titled D:\ opens.
keys "$MAIN" d
PIE=$(wait_window 'D:\')
shot typed_d
# Closing the main window ends the program, also while a pie window is open.
close_window "$MAIN"
wait_exit
[ "$RC" -eq 0 ] || fail "exit code $RC after closing the main window"
echo "PASS $E2E_NAME"
