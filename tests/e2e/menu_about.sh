#!/usr/bin/env bash
# The menu from the keyboard: About opens its box and Enter closes it; Options > Include Kb hides
# the Kb column and takes its check mark away.
source "$(dirname "$0")/lib/common.bash"
# The geometry below is that of the bitmap face's 8 x 16 cell.
export ORBISECT_FONT=Terminus
need_x "$@"
start_on_drives

keys "$MAIN" alt+a
wait_until 5 "About opened no box" has_other
BOX=$(others | head -1)
[ -n "$BOX" ] || fail "About opened no box"
geometry "$BOX"
# 160 x 88 dialog units of 2 x 2 pels, 20 units from the desktop's left, on its bottom edge.
[ "$X,$Y,$WIDTH,$HEIGHT" = "40,592,320,176" ] || fail "About box at $X,$Y ${WIDTH}x$HEIGHT"
shot about "the About box is empty" shows 000000 200 "$X" "$Y" "$WIDTH" "$HEIGHT"
[ "$(count_is "$X" "$Y" "$WIDTH" "$HEIGHT" 000000)" -ge 200 ] || fail "the About box is empty"
keys "$BOX" Return
wait_until 5 "Enter did not close the About box" no_other

# Options drop-down before and after Include Kb.
keys "$MAIN" alt+o
wait_until 5 "Alt+O opened no drop-down" has_other
DROP=$(others | head -1)
[ -n "$DROP" ] || fail "Alt+O opened no drop-down"
geometry "$DROP"
DX=$X DY=$Y DW=$WIDTH DH=$HEIGHT
# Open, it shows its first item highlighted: a black bar across its top.
drop_drawn() { has_other && shows 000000 $((DW * 10)) "$DX" "$DY" "$DW" 20; }
# The Kb header gone and the bars moved left to x 134.
kb_hidden() {
  BG=$(pel $((600 + OX)) $((380 + OY)))
  [ "$(count_not $((135 + OX)) $((396 + OY)) 3 14 "$BG")" -lt 3 ] &&
    [ "$(count_not $((134 + OX)) $((412 + OY)) 1 12 "$BG")" -eq 12 ]
}
shot options_before "the Options drop-down is not drawn" drop_drawn
convert "$SHOT" -crop "${DW}x$DH+$DX+$DY" +repage "$TMP/before.png"
keys "$MAIN" k
wait_until 5 "choosing Include Kb left the drop-down open" no_other
shot no_kb "the table does not change without Kb" kb_hidden
BG=$(pel $((600 + OX)) $((380 + OY)))
# No Kb header at x 136 any more, and the bars begin at 2 + 100 + 4 x 8 = 134.
[ "$(count_not $((135 + OX)) $((396 + OY)) 3 14 "$BG")" -lt 3 ] || fail "the Kb header is still there"
[ "$(count_not $((134 + OX)) $((412 + OY)) 1 12 "$BG")" -eq 12 ] || fail "the bars do not begin at x 134"
keys "$MAIN" alt+o
shot options_after "the Options drop-down is not drawn again" drop_drawn
convert "$SHOT" -crop "${DW}x$DH+$DX+$DY" +repage "$TMP/after.png"
diff=$(compare -metric AE "$TMP/before.png" "$TMP/after.png" null: 2>&1 || true)
[ "${diff%% *}" -gt 0 ] || fail "the Options drop-down looks the same after Include Kb"
# Only the check mark column of one item changed.
box=$(compare "$TMP/before.png" "$TMP/after.png" -compose src -highlight-color black \
  -lowlight-color white png:- 2>/dev/null | convert - -negate -trim -format '%w %h %X %Y' info: || true)
read -r bw bh _ _ <<<"$box"
[ "${bh:-99}" -le 16 ] && [ "${bw:-99}" -le 16 ] || fail "more than a check mark changed ($box)"
keys "$MAIN" Escape
quit_main
echo "PASS $E2E_NAME"
