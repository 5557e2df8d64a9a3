#!/usr/bin/env bash
# A chain of directories 100,000 levels deep, a file at its bottom: its pie opens without an
# error box, and the legend walks 200 levels down, one press of the child's button at a time,
# the title following as the path, and back up with "CD ..".
source "$(dirname "$0")/lib/common.bash"
need_x "$@"
source "$E2E_LIB/fixtures.bash"
S=$(scratch_dir 100010 $((100 * 1024 * 1024)))
keep_scratch "$S"
"$FIX" deep "$S/chain" 100000 65536 || fail "cannot make the chain"

start_orb "$S/chain"
MAIN=$(wait_window Orbisect)
PIE=$(open_pie "$MAIN" c 60)
geometry "$PIE"
shot root "the chain's pie is not drawn" shows 000000 100 "$X" "$Y" "$WIDTH" "$HEIGHT"
[ "$(count_is "$X" "$Y" "$WIDTH" "$HEIGHT" 000000)" -ge 100 ] || fail "the chain's pie is not drawn"

# Every level holds nothing but the next: "*files*" on the right, the one child alone on the
# left, lower-left (xc - rx - 11 x 8, yc), 64 x 20, with rx = ry on square pels.
pie_geometry "$PIE"
xdotool mousemove --sync $((PX + xc - ry - 88 + 32)) $((PY + PH - 1 - (yc + 10)))
path='C:\'
for _ in $(seq 200); do
  path="${path}d\\"
  xdotool click 1
  wait_title "$PIE" "$path"
done
shot level200 "the pie 200 levels down is not drawn" shows 000000 100 "$PX" "$PY" "$PW" "$PH"
[ "$(count_is "$PX" "$PY" "$PW" "$PH" 000000)" -ge 100 ] || fail "the pie 200 levels down is not drawn"

# "CD .." centred over the pie: (xc - 16, yc + ry + 16), 32 x 20.
xdotool mousemove --sync $((PX + xc)) $((PY + PH - 1 - (yc + ry + 16 + 10)))
for _ in $(seq 200); do
  path=${path%d\\}
  xdotool click 1
  wait_title "$PIE" "$path"
done
[ "$path" = 'C:\' ] || fail "the way up ended at $path"
[ "$(windows_of | wc -l)" -eq 2 ] || fail "other windows are open: $(window_titles)"

close_window "$MAIN"
wait_exit
[ "$RC" -eq 0 ] || fail "exit code $RC"
echo "PASS $E2E_NAME"
