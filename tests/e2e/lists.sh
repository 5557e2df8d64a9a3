#!/usr/bin/env bash
# The lists: the black slice's menu ends in "More...", which lists every smaller directory, and
# choosing a row (End, Up, Enter: the smallest that holds a directory) goes into it; a click on the white slice lists the files of
# the directory shown, Escape closes it; a directory removed since the scan gives a message.
source "$(dirname "$0")/lib/common.bash"
need_x "$@"
# E: files of 2 MiB (a second link, a sparse file, a name that is not UTF-8), big (1 MiB), 100
# directories of 4 to 400 KiB (s000 the smallest), each holding one directory, and an empty one:
# 74 directories in the black slice, more than the screen's menu holds.
E=$TMP/e
mkdir -p "$E/big/inner" "$E/empty"
fallocate -l 1M "$E/big/inner/b.bin"
fallocate -l 2M "$E/huge.bin"
ln "$E/huge.bin" "$E/huge-link.bin"
truncate -s 1G "$E/sparse.img"
printf x >"$E/"$'caf\xe9.txt'
for i in $(seq 0 99); do
  d=$E/s$(printf %03d "$i")
  mkdir -p "$d/in"
  fallocate -l $(((i + 1) * 4))K "$d/in/f.bin"
done
# s000's 4 KiB are a file of its own; its directory is empty.
rm "$E/s000/in/f.bin"
fallocate -l 4K "$E/s000/g.bin"
start_on_drives "$E"
open_pie e
shot pie "the pie is not drawn" shows 000000 200 "$PX" "$PY" "$PW" "$PH"

# The black slice (s000 to s072 and empty, 194 to 360 degrees): its menu, then its last item,
# "More...".
slice_point 330
click_at "$SX" "$SY"
wait_until 5 "no menu on the black slice" has_other
keys "$PIE" End Return
LIST=$(wait_window 'Smaller directories of E:\')
geometry "$LIST"
LX=$X LY=$Y LW=$WIDTH LH=$HEIGHT
shot more_list "the list of smaller directories is not drawn" shows 000000 400 "$LX" "$LY" "$LW" "$LH"
# Rows are black on white, the selected first row white on black, the scroll bar grey.
shows FFFFFF 20000 "$LX" "$LY" "$LW" "$LH" || fail "the list has no white rows"
shows CCCCCC 200 "$LX" "$LY" "$LW" "$LH" || fail "the list has no scroll bar"
has_window 'E:\' || fail "the pie went while its list is open"
keys "$LIST" End Up Return
wait_gone 'Smaller directories of E:\'
wait_window 'E:\s000\' >/dev/null

# s000 is nearly all white. Where its empty directory takes no space of its own (tmpfs) it has
# no slice, and the white slice offers a menu of the files and the directories; else the white
# slice lists the files at once. Removed meanwhile, its files cannot be listed: a box says so.
rm -rf "$E/s000"
slice_point 90
click_at "$SX" "$SY"
box_up() { has_other && [ "$(xdotool getwindowname "$OTHER" 2>/dev/null)" = Orbisect ]; }
wait_until 5 "nothing on the white slice" has_other
box_up || keys "$PIE" Home Return
wait_until 5 "no message box for the removed directory" box_up
BOX=$OTHER
geometry "$BOX"
shot removed "the message box is not drawn" shows 000000 100 "$X" "$Y" "$WIDTH" "$HEIGHT"
keys "$BOX" Return
no_box() { ! box_up; }
wait_until 5 "the message box stayed" no_box
has_window 'E:\s000\' || fail "the pie went with the box"

# Up again; the white slice (0 to 32 degrees) lists the root's files.
click_cd_up
wait_window 'E:\' >/dev/null
slice_point 15
click_at "$SX" "$SY"
FILES=$(wait_window 'Files in E:\')
geometry "$FILES"
shot files_list "the files list is not drawn" shows 000000 400 "$X" "$Y" "$WIDTH" "$HEIGHT"
keys "$FILES" Escape
wait_gone 'Files in E:\'
has_window 'E:\' || fail "Escape in the list closed the pie"

quit_main
said_nothing || fail "the program wrote to standard error"
echo "PASS $E2E_NAME"
