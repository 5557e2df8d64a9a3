#!/usr/bin/env bash
# With no operands the drive table lists the mounted file systems, and Rescan reads the mount
# table afresh: a small ext4 image with a label of its own mounted on a loop device comes in as
# a new last row showing its label, and goes again once unmounted. Needs root and loop devices.
# Other copies of this one mount and unmount meanwhile: the drive table is to see this test's
# doings alone, in a mount namespace of its own whose changes stay in it.
E2E_MOUNTS=own
source "$(dirname "$0")/lib/common.bash"
# The geometry below is that of the bitmap face's 8 x 16 cell.
export ORBISECT_FONT=Terminus
skip() {
  echo "SKIP $E2E_NAME: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "needs root to mount a loop device"
for t in losetup mkfs.ext4 mount umount; do command -v "$t" >/dev/null || skip "no $t"; done

LOOP= MNT=$TMP/mnt
unmount_all() {
  if [ -n "$MNT" ] && mountpoint -q "$MNT" 2>/dev/null; then umount "$MNT" || umount -l "$MNT" || true; fi
  if [ -n "$LOOP" ]; then losetup -d "$LOOP" 2>/dev/null || true; fi
  LOOP=
}
trap 'unmount_all; cleanup' EXIT
# A label of this run's own, should another run's drive be in the table too.
LABEL=ORB$$
truncate -s 32M "$TMP/orbtest.img"
mkfs.ext4 -q -L "$LABEL" "$TMP/orbtest.img" || fail "mkfs.ext4 failed"
mkdir -p "$MNT"
# A first mount and unmount tells whether this system lets us at all, before the program runs.
LOOP=$(losetup -f --show "$TMP/orbtest.img" 2>/dev/null) || skip "no free loop device"
mount "$LOOP" "$MNT" 2>/dev/null || skip "cannot mount a loop device here"
umount "$MNT"
need_x "$@"

# The last row's volume cell: client rows are 20 pels from its bottom, the last row lowest
# (20 to 39); the volume column's box runs from x 24 to 95.
last_volume_cell() {
  geometry "$1"
  shot "$2" "the last row is not drawn ($2)" last_row_drawn
  convert "$SHOT" -crop "72x20+24+$((Y + HEIGHT - 40))" +repage "$TMP/$2.png"
}
# The last row's drive letter on its button, and its volume cell's white box.
last_row_drawn() {
  shows 000000 10 $((X + 4)) $((Y + HEIGHT - 37)) 12 14 &&
    shows FFFFFF 1000 24 $((Y + HEIGHT - 40)) 72 20
}
same_picture() { [ "$(compare -metric AE "$TMP/$1.png" "$TMP/$2.png" null: 2>&1 || true)" = 0 ]; }

# What a drive labelled so looks like: a directory of that name as the only drive.
for label in "$LABEL" "${LABEL}B"; do
  mkdir -p "$TMP/ref/$label"
  start_main "$TMP/ref/$label"
  last_volume_cell "$MAIN" "labelled_$label"
  quit_main
done

start_main
geometry "$MAIN"
H0=$HEIGHT
last_volume_cell "$MAIN" before
same_picture before "labelled_$LABEL" && fail "a drive labelled $LABEL is there before the mount"

# The frame grows by one row of 20 pels per drive; waits until it is $2 high.
wait_height() { poll_until 10 height_is "$1" "$2" || fail "the main window is $HEIGHT high, not $2, after Rescan ($3)"; }
height_is() {
  geometry "$1"
  [ "$HEIGHT" -eq "$2" ]
}

mount "$LOOP" "$MNT" || fail "mount failed"
keys "$MAIN" alt+r
wait_height "$MAIN" $((H0 + 20)) "mounted"
last_volume_cell "$MAIN" mounted
same_picture mounted "labelled_$LABEL" || fail "the new last row does not show $LABEL (see $SHOTS)"

umount "$MNT" || fail "umount failed"
keys "$MAIN" alt+r
wait_height "$MAIN" "$H0" "unmounted"
last_volume_cell "$MAIN" unmounted
same_picture unmounted before || fail "after the unmount the last row is not the one before"

# The same loop device set up again with another file system: Rescan shows the label it holds
# now, not the one it had (should another test take the device meanwhile, any other will do).
old=$LOOP
losetup -d "$LOOP"
LOOP=
truncate -s 32M "$TMP/other.img"
mkfs.ext4 -q -L "${LABEL}B" "$TMP/other.img" || fail "mkfs.ext4 failed"
if losetup "$old" "$TMP/other.img" 2>/dev/null; then LOOP=$old; else
  LOOP=$(losetup -f --show "$TMP/other.img") || fail "no free loop device"
fi
mount "$LOOP" "$MNT" || fail "mount failed"
keys "$MAIN" alt+r
wait_height "$MAIN" $((H0 + 20)) "mounted again"
last_volume_cell "$MAIN" again
same_picture again "labelled_${LABEL}B" || fail "the device set up again does not show ${LABEL}B"

quit_main
echo "PASS $E2E_NAME"
