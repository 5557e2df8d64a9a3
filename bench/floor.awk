# The metadata an ext2/3/4 file system holds for a tree, for bench/floor:
#
#   awk -f floor.awk [-v list=1] [-v readahead=BLOCKS] GEOMETRY LISTING
#
# GEOMETRY is the output of `dumpe2fs` (block size, inode size, each group's "Inode table at
# A-B") or of build/fsmap_inodes (the tables in their order on the disk, which is the groups'
# order). LISTING has one line per entry of the tree, "T INODE TYPE BLOCKS" (find's %i %y %b,
# BLOCKS of 512 bytes). Prints the totals, key and value a line; with list=1, each entry's inode
# and the block of the inode table that holds it instead.
BEGIN { ntab = 0 }
FNR == 1 { file++ }
file == 1 && /^Block size:/ { bsize = $3 }
file == 1 && /^Inode size:/ { isize = $3 }
file == 1 && /^  Inode table at / {
  split($4, ab, "-")
  start[ntab] = ab[1]
  len[ntab] = ab[2] - ab[1] + 1
  ntab++
}
file == 1 && $1 == "block-size" { bsize = $2 }
file == 1 && $1 == "inodes" { inodes = $2 }
file == 1 && $1 == "inode-table" { fbyte[ntab] = $2; flen[ntab] = $3; ntab++; fsmap = 1 }
file == 2 && $1 == "T" && !($2 in seen) {
  if (!ready) Ready()
  seen[$2] = 1
  b = Block($2)
  if (list) print $2, b
  if (!(b in blocks)) { blocks[b] = 1; nblocks++ }
  nentries++
  if ($3 == "d") { dirs++; dirbytes += $4 * 512 }
}
function Ready(  i, total) {
  ready = 1
  if (fsmap) {
    for (i = 0; i < ntab; i++) {
      start[i] = fbyte[i] / bsize
      len[i] = flen[i] / bsize
      total += flen[i]
    }
    if (inodes) isize = total / inodes
  }
  if (!bsize || !isize || !ntab) {
    print "floor.awk: no block size, inode size or inode table in the geometry" > "/dev/stderr"
    exit 2
  }
  # Inode N sits at byte (N - 1) x isize of the tables laid end to end in the groups' order.
  for (i = 0; i < ntab; i++) cum[i] = i ? cum[i - 1] + len[i - 1] : 0
}
function Block(ino,  v, lo, hi, mid) {
  v = int((ino - 1) * isize / bsize)
  lo = 0
  hi = ntab - 1
  while (lo < hi) {
    mid = int((lo + hi + 1) / 2)
    if (cum[mid] <= v) lo = mid
    else hi = mid - 1
  }
  return start[lo] + v - cum[lo]
}
END {
  if (list || !ready) exit
  for (b in blocks) {
    if (!((b - 1) in blocks)) runs++
    if (readahead) {
      c = int(b / readahead)
      if (!(c in chunks)) { chunks[c] = 1; nchunks++ }
    }
  }
  printf "block-size %d\ninode-size %d\nentries %d\ndirectories %d\ndirectory-bytes %.0f\n",
    bsize, isize, nentries, dirs, dirbytes
  printf "table-blocks %d\ntable-runs %d\ntable-chunks %d\n", nblocks, runs, nchunks
}
