#!/usr/bin/env bash
# bench/floor's inode-to-block arithmetic against debugfs's own answer (imap), on an ext4 image
# with flexible groups (tables packed four to a group, two packs far apart) read from dumpe2fs,
# and, as root, from the kernel's map of the image mounted read-only on a loop device; and the
# totals on a listing whose blocks, runs and read-ahead reads are counted by hand.
set -euo pipefail
floor_awk=$1
fsmap=$2
for tool in mkfs.ext4 dumpe2fs debugfs; do
  command -v "$tool" >/dev/null || { echo "floor_geometry: $tool is missing" >&2; exit 77; }
done
dir=$(mktemp -d)
mounted=
cleanup() {
  [ -z "$mounted" ] || umount "$mounted"
  rm -rf "$dir"
}
trap cleanup EXIT
img=$dir/img
truncate -s 64M "$img"
mkfs.ext4 -q -F -b 1024 -g 8192 -N 4096 -I 256 -G 4 "$img"
dumpe2fs "$img" >"$dir/dumpe2fs" 2>/dev/null

# Each group's first and last inode, and a few between.
inodes=(2 11 12 33 255 256 257)
for g in 0 1 2 3 4 5 6 7; do inodes+=($((g * 512 + 1)) $((g * 512 + 512))); done
for n in "${inodes[@]}"; do
  echo "imap <$n>"
done >"$dir/requests"
debugfs -f "$dir/requests" "$img" 2>/dev/null |
  awk '/^Inode [0-9]+ is part/ { n = $2 } /located at block/ { sub(",", "", $4); print n, $4 }' \
  >"$dir/want"
[ "$(wc -l <"$dir/want")" = "${#inodes[@]}" ] || { echo "debugfs answered too few" >&2; exit 1; }
printf 'T %s f 0\n' "${inodes[@]}" >"$dir/listing"

check() {  # GEOMETRY-FILE LABEL
  awk -v list=1 -f "$floor_awk" "$1" "$dir/listing" >"$dir/got"
  diff "$dir/want" "$dir/got" || { echo "floor.awk from $2 differs from debugfs imap" >&2; exit 1; }
}
check "$dir/dumpe2fs" dumpe2fs

# 1 KiB blocks hold four inodes: 1-4 one block, 5 the next (a run of two), 511-512 the last of
# group 0's table and 513 the first of group 1's, adjacent (one run); 4096 alone, far off. Read
# ahead in aligned 32-block pieces those are three reads (blocks 256-287, 384-415 and the last).
# A hard link seen twice and a directory of 3 KiB (6 sectors).
printf 'T %s\n' '1 f 0' '2 d 6' '3 f 0' '4 f 0' '5 f 0' '2 d 6' '511 f 0' '512 f 0' '513 f 0' \
  '4096 f 0' >"$dir/listing"
want="block-size 1024
inode-size 256
entries 9
directories 1
directory-bytes 3072
table-blocks 5
table-runs 3
table-chunks 3"
got=$(awk -v readahead=32 -f "$floor_awk" "$dir/dumpe2fs" "$dir/listing")
[ "$got" = "$want" ] || { printf 'totals:\n%s\nwanted:\n%s\n' "$got" "$want" >&2; exit 1; }

if [ "$(id -u)" = 0 ] && mkdir "$dir/mnt" && mount -o ro,loop "$img" "$dir/mnt" 2>/dev/null; then
  mounted=$dir/mnt
  "$fsmap" "$dir/mnt" >"$dir/fsmap"
  printf 'T %s f 0\n' "${inodes[@]}" >"$dir/listing"
  check "$dir/fsmap" GETFSMAP
else
  echo "floor_geometry: not root or no loop device: the kernel's map not checked" >&2
fi
