# Big generated trees for the end-to-end tests, sourced after common.bash: the generator
# (fixtures.c) built into $TMP, scratch space for trees too big to make on disk in a test's
# time, the benchmarks beside the binary, and a cleanup that takes it all down first.
FIX=$TMP/fixtures
cc -O2 -o "$FIX" "$E2E_LIB/fixtures.c" || fail "cannot build the fixture generator"
FIXTURE_DIRS=()
FIXTURE_PIDS=()

# A new empty directory for a big tree of $1 inodes and $2 bytes, its path on stdout:
# memory-backed (/dev/shm) where the system has one with room to spare, since 100,000
# directories are made and removed there in a second or two and take tens of seconds on a
# disk; $TMP otherwise.
scratch_dir() {
  local d free_inodes free_bytes
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    read -r free_inodes free_bytes < <(stat -f -c '%d %a %S' /dev/shm | awk '{ printf "%.0f %.0f\n", $1, $2 * $3 }')
    if [ "$free_inodes" -gt $((2 * $1)) ] && [ "$free_bytes" -gt $((2 * $2)) ] &&
      d=$(mktemp -d /dev/shm/orbisect-e2e.XXXXXX 2>/dev/null); then
      echo "$d"
      return 0
    fi
  fi
  mktemp -d "$TMP/scratch.XXXXXX"
}

# Registers a scratch directory made in this shell for removal at exit (any depth).
keep_scratch() { FIXTURE_DIRS+=("$1"); }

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
  for d in "${FIXTURE_DIRS[@]}"; do
    [ -e "$d" ] && { "$FIX" rm "$d" || rm -rf "$d" || true; }
  done
  FIXTURE_DIRS=()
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

# Opens drive $2's pie from main window $1 by its letter and waits up to $3 seconds (a scan of a
# big tree takes a while) for the window titled with the drive's root; fails on an error box.
open_pie() {
  local root
  root="$(printf '%s' "$2" | tr a-z A-Z):\\"
  keys "$1" "$2"
  wait_until "$3" "no pie window for $2" pie_or_error "$root" "$2"
  wait_window "$root"
}
pie_or_error() {
  has_window "$1" && return 0
  has_window Error && fail "the scan of $2 ended in the error box"
  kill -0 "$ORB_PID" 2>/dev/null || fail "orbisect ended while scanning $2"
  return 1
}
