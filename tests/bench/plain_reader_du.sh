#!/usr/bin/env bash
# The plain reader's total against du's on a small tree with the cases that part them: hard links
# (once), a sparse file, symbolic links, empty and nested directories, a directory it cannot read.
set -euo pipefail
reader=$1
dir=$(mktemp -d)
trap 'chmod -R u+rwx "$dir"; rm -rf "$dir"' EXIT
mkdir -p "$dir"/a/b/c "$dir"/empty "$dir"/wide "$dir"/shut
head -c 100000 /dev/zero >"$dir"/a/big
ln "$dir"/a/big "$dir"/a/b/c/big_again
ln "$dir"/a/big "$dir"/big_third
truncate -s 50M "$dir"/a/b/sparse
ln -s a/big "$dir"/link
ln -s /nowhere "$dir"/a/dangling
for i in $(seq 1 3000); do echo "$i" >"$dir/wide/f$i"; done
echo hidden >"$dir"/shut/inside
chmod 0 "$dir"/shut
want=$(du -sx --block-size=1 "$dir" 2>/dev/null | cut -f1 || true)
for t in 1 4 15; do
  got=$("$reader" -t "$t" "$dir")
  [ "$got" = "$want" ] || { echo "plain_reader -t $t: $got bytes, du: $want" >&2; exit 1; }
done
