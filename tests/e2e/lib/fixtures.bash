# Big generated trees for the end-to-end tests, sourced after common.bash: the generator
# (fixtures.c) built into $TMP, the benchmarks beside the binary, and a cleanup that takes the
# trees down first.
FIX=$TMP/fixtures
cc -O2 -o "$FIX" "$E2E_LIB/fixtures.c" || fail "cannot build the fixture generator"
FIXTURE_PIDS=()

# The generator's tree $3 (grid, wide, deep, tree...) with arguments $4... in a new scratch
# directory for $1 inodes and $2 bytes (scratch_dir): TREE.
scratch_tree() {
  scratch_dir "$1" "$2"
  TREE=$SCRATCH/$3
  "$FIX" "$3" "$TREE" "${@:4}" || fail "cannot make the $3 tree"
}

# Runs the generator in the background for good; it is stopped (TERM, then waited for) at exit.
fixture_background() {
  "$FIX" "$@" &
  FIXTURE_PIDS+=($!)
}

fixtures_cleanup() {
  local p d
  # The program first: a tree it still holds open is slow to take down.
  if [ -n "$ORB_PID" ] && kill -0 "$ORB_PID" 2>/dev/null; then
    kill "$ORB_PID" 2>/dev/null || true
    wait "$ORB_PID" 2>/dev/null || true
  fi
  for p in "${FIXTURE_PIDS[@]}"; do
    kill -TERM "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  FIXTURE_PIDS=()
  # The generator takes its trees down faster than rm; cleanup removes what is left.
  for d in "${SCRATCH_DIRS[@]}"; do
    if [ -e "$d" ]; then "$FIX" rm "$d" || true; fi
  done
}
trap 'fixtures_cleanup; cleanup' EXIT

# A program built beside orbisect (scan_bench, pie_bench): its path, or the test fails.
beside_orb() {
  local p
  p=$(dirname "$ORB")/$1
  [ -x "$p" ] || fail "$1 is not built beside $ORB"
  echo "$p"
}

# Scans $1 with scan_bench; sets SCAN_DIRS SCAN_UNITS SCAN_UNIT_BYTES SCAN_APPARENT, or returns
# 1 (its error output in $TMP/scan_err).
scan_units() {
  local out
  out=$("$SCAN_BENCH" "$1" 2>"$TMP/scan_err") || return 1
  read -r _ SCAN_DIRS _ SCAN_UNITS _ SCAN_UNIT_BYTES _ SCAN_APPARENT <<<"$(tail -1 <<<"$out")"
}

# Window title of $1 (a window id), or nothing if it is gone.
title_of() { xdotool getwindowname "$1" 2>/dev/null || true; }

# Waits until window $1's title is exactly $2 (up to 20 s), by polling the title only.
wait_title() {
  poll_until 20 title_is "$1" "$2" ||
    fail "the title is \"$(title_of "$1")\", not \"$2\"; windows: $(window_titles)"
}
title_is() {
  [ "$(title_of "$1")" = "$2" ] && return 0
  kill -0 "$ORB_PID" 2>/dev/null || fail "orbisect ended while waiting for the title \"$2\""
  return 1
}

# Titles of the program's visible windows, for failure messages.
window_titles() {
  local w
  for w in $(windows_of); do printf '"%s" ' "$(title_of "$w")"; done
}
