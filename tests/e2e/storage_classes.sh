#!/usr/bin/env bash
# An S3 Inventory's drive: the fly-over of a row of its files list, asked by the resting pointer
# and by the keyboard, ends in the object's storage class and what its key's versions are; a
# row of a directory's drive ends with its date.
source "$(dirname "$0")/lib/common.bash"
# The rows' pels below are those of the bitmap face's 8 x 16 cell.
export ORBISECT_FONT=Terminus
need_x "$@"
E=$TMP/e
mkdir -p "$E"
fallocate -l 64K "$E/plain.bin"
# S3's default columns: Bucket, Key, VersionId, IsLatest, IsDeleteMarker, Size,
# LastModifiedDate, ETag, StorageClass. Noon UTC: the same date in nearly every time zone.
row() { printf '"bkt","%s","%s","%s","%s","%s","2026-12-01T12:00:00.000Z","%s","%s"\n' "$@"; }
{
  row archive.tar v1 true false 3145728 9e107d9d372bb6826bd81d3542a419d6 GLACIER
  row report.pdf v2 true false 1048576 e4d909c290d0fb1ca068ffaddf22cbd0 STANDARD_IA
  row report.pdf v1 false false 524288 d41d8cd98f00b204e9800998ecf8427e GLACIER
  row old.log v2 true true "" "" ""
  row old.log v1 false false 262144 c4ca4238a0b923820dcc509a6f75849b STANDARD
} | gzip >"$TMP/inv.csv.gz"
start_main "$E" "$TMP/inv.csv.gz"

# Opens the files list of the pie's root (a click on its white slice, which is all of it): LIST,
# LX LY LW LH, and R0 and RH, the first row's middle on the screen and the rows' height, from
# its selection's black bar.
open_files() {
  open_pie "$1"
  slice_point 180
  click_at "$SX" "$SY"
  LIST=$(wait_window "Files in $(printf '%s' "$1" | tr a-z A-Z):\\")
  geometry "$LIST"
  LX=$X LY=$Y LW=$WIDTH LH=$HEIGHT
  shot "list_$1" "the files list is not drawn" shows 000000 400 "$LX" "$LY" "$LW" "$LH"
  read -r R0 RH < <(convert "$SHOT" -crop "1x$LH+$((LX + LW / 3))+$LY" -depth 8 txt:- |
    awk -F'[,:]' -v y0="$LY" '/#000000/ { if (run && $2 == last + 1) { run++ } else { top = $2; run = 1 }
      last = $2; if (run > best) { best = run; at = top } }
      END { print y0 + at + int(best / 2), best }')
  [ "${RH:-0}" -ge 12 ] || fail "no selected row in the files list of $1"
}

# The fly-over whose text begins with line $1, once it shows: its text.
flyover_of() {
  local re
  re=$(title_re "$1" | sed 's/\$$//')
  wait_until 5 "no fly-over for $1" window_titled "$re" "$1"
  xdotool getwindowname "$FOUND"
}
no_flyover() { [ -z "$(xdotool search --onlyvisible --name '^s3://' 2>/dev/null || true)" ]; }

open_files d
# Largest first: archive.tar, report.pdf, old.log. The pointer rests on each row in turn.
want_archive="s3://bkt/archive.tar
3.00 MiB on disk, 3.00 MiB apparent
changed 2026-12-01
storage class: GLACIER"
want_report="s3://bkt/report.pdf
1.50 MiB on disk, 1.00 MiB apparent
changed 2026-12-01
storage class: STANDARD_IA
noncurrent versions: GLACIER"
want_old="s3://bkt/old.log
256 KiB on disk, 0 bytes apparent
changed 2026-12-01
deleted: the latest version is a delete marker
noncurrent versions: STANDARD"
i=0
for name in archive.tar report.pdf old.log; do
  xdotool mousemove --sync $((LX + LW / 3)) $((R0 + i * RH)) 2>/dev/null ||
    xdotool mousemove $((LX + LW / 3)) $((R0 + i * RH))
  text=$(flyover_of "s3://bkt/$name")
  case $name in
    archive.tar) want=$want_archive ;;
    report.pdf) want=$want_report ;;
    old.log) want=$want_old ;;
  esac
  [ "$text" = "$want" ] || fail "the fly-over of $name says: $text"
  shot "flyover_$i" "the fly-over of $name is not drawn" shows FFFFE1 200 0 0 1024 768
  # Off the list, it goes.
  xdotool mousemove 1000 760
  wait_until 5 "the fly-over of $name stayed" no_flyover
  i=$((i + 1))
done

# From the keyboard: Down moves the selection to the second row, whose fly-over shows beside it.
keys "$LIST" Down
text=$(flyover_of s3://bkt/report.pdf)
[ "$text" = "$want_report" ] || fail "the keyboard's fly-over of report.pdf says: $text"
keys "$LIST" Escape
wait_gone 'Files in D:\'
close_window "$PIE"
wait_gone 'D:\'

# A directory's drive notes nothing: the row's fly-over ends with its date.
open_files c
xdotool mousemove --sync $((LX + LW / 3)) "$R0" 2>/dev/null || xdotool mousemove $((LX + LW / 3)) "$R0"
text=$(flyover_of "$(readlink -f "$E")/plain.bin")
[ "$(sed -n 2p <<<"$text")" = "64.0 KiB on disk, 64.0 KiB apparent" ] ||
  fail "the fly-over of plain.bin says: $text"
[[ "$(tail -1 <<<"$text")" == changed\ * ]] || fail "the fly-over of plain.bin says: $text"
[ "$(wc -l <<<"$text")" -eq 3 ] || fail "the fly-over of plain.bin says more: $text"
keys "$LIST" Escape
wait_gone 'Files in C:\'
quit_main
said_nothing || fail "the program wrote to standard error"
echo "PASS $E2E_NAME"
