#!/usr/bin/env bash
# A drive's fly-over gives df's figures: size, used, available and share as df -B1 prints them
# for a fresh ext4 image with the usual 5 % reserve, and the reserve as statvfs tells it. As
# root only (a loop device and a mount); the loop device and the mount are always taken down.
E2E_MOUNTS=own
source "$(dirname "$0")/lib/common.bash"
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP ($E2E_NAME): needs root for a loop device and a mount" >&2
  exit 77
fi
for tool in mkfs.ext4 losetup mount umount; do
  command -v "$tool" >/dev/null || { echo "SKIP ($E2E_NAME): no $tool" >&2; exit 77; }
done
need_x "$@"

LOOP= MNT=$TMP/mnt
df_cleanup() {
  # The program first: it holds the mount.
  if [ -n "$ORB_PID" ] && kill -0 "$ORB_PID" 2>/dev/null; then
    kill "$ORB_PID" 2>/dev/null || true
    wait "$ORB_PID" 2>/dev/null || true
  fi
  mountpoint -q "$MNT" 2>/dev/null && { umount "$MNT" || umount -l "$MNT" || true; }
  [ -z "$LOOP" ] || losetup -d "$LOOP" 2>/dev/null || true
}
trap 'df_cleanup; cleanup' EXIT

IMG=$TMP/ext4.img
truncate -s 64M "$IMG"
mkfs.ext4 -q -F -m 5 "$IMG" || fail "mkfs.ext4 failed"
LOOP=$(losetup --find --show "$IMG" 2>"$TMP/losetup.err") || {
  echo "SKIP ($E2E_NAME): no loop device: $(cat "$TMP/losetup.err")" >&2
  exit 77
}
mkdir -p "$MNT"
mount "$LOOP" "$MNT" || fail "cannot mount $LOOP"
mkdir -p "$MNT/data"
fallocate -l 20M "$MNT/data/big.bin"
sync -f "$MNT/data/big.bin"

start_main "$MNT"
# The only drive's row, right of its button (rows are 20 pels from client y 20 up).
xdotool mousemove --sync $((OX + 300)) $((OY + 469 - 30)) 2>/dev/null ||
  xdotool mousemove $((OX + 300)) $((OY + 469 - 30))
wait_until 5 "no fly-over on the drive's row" has_other
text=$(xdotool getwindowname "$OTHER")
shot flyover "the fly-over is not drawn" shows FFFFE1 200 0 0 1024 768

# df's own figures, taken after the program's survey read the file system's status.
read -r size used avail pcent < <(df -B1 --output=size,used,avail,pcent "$MNT" | tail -1)
read -r bfree bavail bsize < <(stat -f -c '%f %a %S' "$MNT")
reserved=$(((bfree - bavail) * bsize))
[ "$reserved" -gt 0 ] || fail "the image keeps nothing for root"
line=$(grep '^df: ' <<<"$text") || fail "no df line in: $text"
re='^df: size ([0-9.]+ [A-Za-z]+), used ([0-9.]+ [A-Za-z]+), available ([0-9.]+ [A-Za-z]+), ([0-9]+) % used$'
[[ $line =~ $re ]] || fail "the df line reads: $line"
# A shown size of three figures against df's bytes: within half of its last figure.
near() {
  awk -v shown="$1" -v want="$2" 'BEGIN {
    split(shown, p, " "); m = 1
    if (p[2] == "KiB") m = 1024; else if (p[2] == "MiB") m = 1048576; else if (p[2] == "GiB") m = 1073741824
    exit !(p[1] * m >= want * 0.995 - 1 && p[1] * m <= want * 1.005 + 1) }'
}
near "${BASH_REMATCH[1]}" "$size" || fail "size ${BASH_REMATCH[1]}, df $size bytes"
near "${BASH_REMATCH[2]}" "$used" || fail "used ${BASH_REMATCH[2]}, df $used bytes"
near "${BASH_REMATCH[3]}" "$avail" || fail "available ${BASH_REMATCH[3]}, df $avail bytes"
[ "${BASH_REMATCH[4]}%" = "$pcent" ] || fail "${BASH_REMATCH[4]} % used, df $pcent"
rline=$(grep '^reserved for root ' <<<"$text") || fail "no reserve in: $text"
[[ $rline =~ ^reserved\ for\ root\ ([0-9.]+\ [A-Za-z]+), ]] || fail "the reserve reads: $rline"
near "${BASH_REMATCH[1]}" "$reserved" || fail "reserved ${BASH_REMATCH[1]}, statvfs $reserved bytes"
# The table's share counts the reserve as used, so it is larger than df's.
grep -q '^total .*, as the table (its KB are 1024 bytes)$' <<<"$text" || fail "no table line: $text"

quit_main
echo "PASS $E2E_NAME"
