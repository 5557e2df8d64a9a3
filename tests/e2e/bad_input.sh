#!/usr/bin/env bash
# What a user can point Orbisect at must end in a clear message or a right picture, never a
# crash or a hang: a drive full of traps (a link out of the drive, a loop, a tree 5,000 levels
# deep, 100,000 entries in one directory, names with a newline, a backslash and bytes that are
# not UTF-8, a mount inside), and a drive whose directory is gone by the time its pie opens.
E2E_MOUNTS=own
source "$(dirname "$0")/lib/common.bash"
need_x "$@"
make_drives
T=$TMP/traps
mkdir -p "$T/big" "$T/deep"
fallocate -l 256K "$T/big/data.bin"
ln -s / "$T/outside"
ln -s . "$T/loop"
(cd "$T/big" && seq 1 100000 | xargs touch)
# Past PATH_MAX: made one level at a time, relative to the last.
(cd "$T/deep" && perl -e 'for (1 .. 5000) { mkdir "d" or die; chdir "d" or die } open(F, ">f") or die')
mkdir -p "$T/new"$'\n'"line" "$T/back\\slash" "$T/"$'\xff\xfe' "$T/.hidden"
fallocate -l 128K "$T/back\\slash/b.bin"
fallocate -l 128K "$T/"$'\xff\xfe'"/x.bin"
mounted=
if [ "$(id -u)" -eq 0 ] && mkdir -p "$T/mnt" && mount -t tmpfs tmpfs "$T/mnt" 2>/dev/null; then
  mounted=$T/mnt
  fallocate -l 1M "$T/mnt/elsewhere.bin"
fi
trap '[ -n "$mounted" ] && umount "$mounted"; cleanup' EXIT
GONE=$TMP/gone
mkdir -p "$GONE/sub"

# Typing the drive's letter gives the error box (its picture in $SHOTS/$2.png), OK ends it, and
# no pie window is left for the drive while the program goes on.
error_box_for() {
  keys "$MAIN" "$1"
  BOX=$(wait_window Error)
  geometry "$BOX"
  shot "$2" "the error box is not drawn ($2)" box_drawn
  keys "$BOX" Return
  wait_gone Error
  has_window "$(printf '%s' "$1" | tr a-z A-Z):\\" && fail "a pie window is open for $1: ($2)"
  kill -0 "$ORB_PID" || fail "orbisect ended after the error box ($2)"
}

# Its exclamation mark and its message are on the screen.
box_drawn() { shows FFFF00 100 "$X" "$Y" "$WIDTH" "$HEIGHT" && shows 000000 200 "$X" "$Y" "$WIDTH" "$HEIGHT"; }

start_main "$C" "$T" "$GONE"

# The traps drive opens as a pie at its root: nothing followed out of it, nothing hung.
open_pie d 60
shot traps "the traps pie is not drawn" shows 000000 100 "$PX" "$PY" "$PW" "$PH"
kill -0 "$ORB_PID" || fail "orbisect ended on the traps drive"

# The third drive's directory is removed after the survey: its button gives the error box, and
# after OK no pie window is left and the program goes on.
rm -rf "$GONE"
error_box_for e gone
# Pressed again it tries again, and says so again.
error_box_for e gone_again

quit_main

# A drive whose root cannot be read by the user any more: the error box, and no window. Root
# reads everything, so this runs the program as an unprivileged user when the test is root.
as=()
if [ "$(id -u)" -eq 0 ]; then
  # The private server asks for no cookie; a given one must be readable by that user.
  as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  if [ -n "${XAUTHORITY:-}" ]; then
    cp "$XAUTHORITY" "$TMP/xauth"
    chmod 644 "$TMP/xauth"
    as+=(env XAUTHORITY="$TMP/xauth")
  fi
fi
LOCKED=$TMP/locked
mkdir -p "$LOCKED/inside"
chmod 755 "$TMP" "$C" "$LOCKED"
chmod -R a+rX "$C"
"${as[@]}" "$ORB" "$C" "$LOCKED" >"$TMP/out" 2>"$TMP/err" &
ORB_PID=$!
MAIN=$(wait_window Orbisect)
chmod 000 "$LOCKED"
error_box_for d locked
chmod 755 "$LOCKED"
quit_main
echo "PASS $E2E_NAME"
