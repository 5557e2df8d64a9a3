#!/usr/bin/env bash
# A desktop that asks for 192 dpi (Xft.dpi, as desktops set it to scale) gets the same table at
# twice the pels: 16 x 32 character cells, so a frame of two drives is 280 pels high.
source "$(dirname "$0")/lib/common.bash"
E2E_SCREEN=2048x1536x24 need_x "$@"
echo "Xft.dpi: 192" | xrdb -nocpp -merge
make_drives
start_orb "$C" "$D"
MAIN=$(wait_window Orbisect)
frame_geometry "$MAIN"
[ "$FW,$FH" = "2048,280" ] || fail "main window frame ${FW}x$FH at 192 dpi, not 2048x280"
shot table
# The C: button: 32 x 40 pels at (5, 80) of the client, whose bottom is the content's.
[ "$(count_not $((X + 5)) $((Y + HEIGHT - 80 - 40)) 32 40 FFFFFF)" -ge 400 ] || fail "no doubled C: button"
close_window "$MAIN"
wait_exit
[ "$RC" -eq 0 ] || fail "exit code $RC"
echo "PASS $E2E_NAME"
