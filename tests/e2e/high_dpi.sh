#!/usr/bin/env bash
# A desktop that asks for 192 dpi (Xft.dpi, as desktops set it to scale) gets the same table at
# twice the pels: 16 x 32 character cells, so a frame of two drives is 280 pels high.
source "$(dirname "$0")/lib/common.bash"
E2E_SCREEN=2048x1536x24 need_x "$@"
echo "Xft.dpi: 192" | xrdb -nocpp -merge
start_on_drives
frame_geometry "$MAIN"
[ "$FW,$FH" = "2048,280" ] || fail "main window frame ${FW}x$FH at 192 dpi, not 2048x280"
shot table "no doubled C: button" shows_not FFFFFF 400 $((X + 5)) $((Y + HEIGHT - 80 - 40)) 32 40
# The C: button: 32 x 40 pels at (5, 80) of the client, whose bottom is the content's.
[ "$(count_not $((X + 5)) $((Y + HEIGHT - 80 - 40)) 32 40 FFFFFF)" -ge 400 ] || fail "no doubled C: button"
quit_main
echo "PASS $E2E_NAME"
