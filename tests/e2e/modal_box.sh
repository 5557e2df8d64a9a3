#!/usr/bin/env bash
# An error box is never lost behind the windows it holds up: a click on the main window, or
# the desktop's activating it, brings the box forward with the keyboard, and Enter answers it.
source "$(dirname "$0")/lib/common.bash"
need_x "$@"
make_drives
GONE=$TMP/gone
mkdir -p "$GONE"
start_main "$C" "$D" "$GONE"
rm -rf "$GONE"
keys "$MAIN" e
BOX=$(wait_window Error)

box_has_keyboard() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$BOX" ]; }
box_shown() {
  geometry "$BOX"
  shows FFFF00 100 "$X" "$Y" "$WIDTH" "$HEIGHT"  # its exclamation icon, not covered
}
geometry "$MAIN"
MX=$X MY=$Y MW=$WIDTH MH=$HEIGHT
for how in click activate; do
  case $how in
    click) click_at $((MX + MW - 20)) $((MY + MH - 20)) ;;
    activate) xdotool windowactivate "$MAIN" 2>/dev/null || xdotool windowfocus "$MAIN" ;;
  esac
  wait_until 5 "after a $how on the main window the box has not the keyboard" box_has_keyboard
  shot "after_$how" "after a $how on the main window the box is covered" box_shown
done
xdotool key Return
wait_gone Error
kill -0 "$ORB_PID" 2>/dev/null || fail "the program ended"
quit_main
echo "PASS $E2E_NAME"
