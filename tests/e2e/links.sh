#!/usr/bin/env bash
# Hard links count once per scan, as du counts them: three names in one directory, names in
# different directories (one dot-named), a 100 MiB file with three links, a file whose other
# name lies outside the drive. The scanner's total (units x unit-bytes) is du's, byte for byte,
# and its apparent total du --apparent-size's.
source "$(dirname "$0")/lib/common.bash"
source "$E2E_LIB/fixtures.bash"
SCAN_BENCH=$(beside_orb scan_bench)
L=$TMP/links
mkdir -p "$TMP/outside"
"$FIX" links "$L" "$TMP/outside" || fail "cannot make the linked tree"
[ "$(find "$L" -type f -links +1 | wc -l)" -ge 9 ] || fail "the fixture has too few linked names"

scan_units "$L" || fail "the scan failed: $(cat "$TMP/scan_err")"
# In bytes (--block-size=1), so no rounding of du's to a unit hides a difference.
want=$(du -sx --block-size=1 "$L" | cut -f1)
got=$((SCAN_UNITS * SCAN_UNIT_BYTES))
[ "$got" -eq "$want" ] || fail "the scan counts $got bytes ($SCAN_UNITS x $SCAN_UNIT_BYTES), du $want"
want=$(du -sx --apparent-size --block-size=1 "$L" | cut -f1)
[ "$SCAN_APPARENT" -eq "$want" ] || fail "the scan's apparent total is $SCAN_APPARENT, du's $want"
# Every directory scanned, the dot-named one too.
[ "$SCAN_DIRS" -eq "$(find "$L" -type d | wc -l)" ] || fail "the scan saw $SCAN_DIRS directories"
echo "PASS $E2E_NAME"
