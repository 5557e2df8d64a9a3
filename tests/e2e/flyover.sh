#!/usr/bin/env bash
# Fly-over help and slice clicks: resting the pointer on a slice shows its path, size and share in
# a box of its own (read here from the window tree); a click on a coloured slice goes into its
# directory, a click on the black slice opens a menu of the smaller directories, and choosing one
# goes into it.
source "$(dirname "$0")/lib/common.bash"
# The geometry below is that of the bitmap face's 8 x 16 cell.
export ORBISECT_FONT=Terminus
need_x "$@"
# E: big (1 MiB below big/inner, and the two directories' own blocks) and 40 directories of
# 8 KiB, each holding one directory: the black slice is about a quarter of the pie.
E=$TMP/e
mkdir -p "$E/big/inner"
fallocate -l 1M "$E/big/inner/b.bin"
for i in $(seq -w 0 39); do
  mkdir -p "$E/s$i/in"
  fallocate -l 8K "$E/s$i/in/f.bin"
done
REAL_E=$(readlink -f "$E")
start_on_drives "$E"
open_pie e
shot pie "the pie is not drawn" shows 000000 200 "$PX" "$PY" "$PW" "$PH"

# Rests the pointer at screen (x, y) and prints the fly-over's text once it shows.
rest_at() {
  xdotool mousemove --sync "$1" "$2" 2>/dev/null || xdotool mousemove "$1" "$2"
  local t0 id
  t0=$(now_ms)
  wait_until 5 "no fly-over at $1,$2" has_other
  id=$OTHER
  [ $(($(now_ms) - t0)) -ge 450 ] || fail "the fly-over came before the pointer had rested"
  xdotool getwindowname "$id"
}

# The black slice: how many directories it stands for, their total and share.
slice_point 330
text=$(rest_at "$SX" "$SY")
shot flyover "the fly-over is not drawn" shows FFFFE1 200 0 0 1024 768
grep -q '^40 smaller directories$' <<<"$text" || fail "black slice says: $text"
grep -q '^[0-9.]* KiB on disk, [0-9.]* % of this directory$' <<<"$text" || fail "black slice says: $text"
# Moving off hides it.
xdotool mousemove_relative 5 5
wait_until 5 "the fly-over stayed after a move" no_other

# The big slice: its real path, its size and share, what it holds.
slice_point 120
text=$(rest_at "$SX" "$SY")
[ "$(head -1 <<<"$text")" = "$REAL_E/big" ] || fail "big slice says: $text"
grep -q '^1.0[01] MiB on disk, [0-9.]* % of this directory$' <<<"$text" || fail "big slice says: $text"
grep -q '^1 directory inside$' <<<"$text" || fail "big slice says: $text"

# A click on the coloured slice lands in its directory; "CD .." comes back.
click_at "$SX" "$SY"
wait_window 'E:\big\' >/dev/null
click_cd_up
wait_window 'E:\' >/dev/null

# A click on the black slice opens its menu at the pointer; choosing the first item goes there.
slice_point 330
click_at "$SX" "$SY"
wait_until 5 "no menu on the black slice" has_other
MENU=$OTHER
geometry "$MENU"
shot menu "the menu is not drawn" shows 000000 40 "$X" "$Y" "$WIDTH" "$HEIGHT"
# Right of the pointer; 40 items hang below it only as far as the screen lets them.
[ "$X" -ge "$SX" ] && [ "$Y" -ge 0 ] && [ $((Y + HEIGHT)) -le 768 ] ||
  fail "the menu at $X,$Y (${WIDTH}x$HEIGHT) is not right of the pointer and on the screen"
[ "$HEIGHT" -eq $((2 + 40 * 18)) ] || fail "the menu is $HEIGHT pels high for 40 items"
click_at $((X + 20)) $((Y + 9))
in_chosen() {
  title=$(xdotool getwindowname "$PIE" 2>/dev/null || true)
  [[ "$title" =~ ^E:\\s[0-9][0-9]\\$ ]]
}
wait_until 5 "the menu's choice did not lead into one of the smaller directories" in_chosen
shot chosen "the chosen directory's pie is not drawn" shows 000000 200 "$PX" "$PY" "$PW" "$PH"
quit_main
said_nothing || fail "the program wrote to standard error"
echo "PASS $E2E_NAME"
