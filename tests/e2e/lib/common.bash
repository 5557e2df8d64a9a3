# Shared by the end-to-end tests: a private X server, fixture drives, the program, screenshots.
# Each test sources this with the orbisect binary as $1.
set -euo pipefail

ORB=${1:?usage: $0 path/to/orbisect}
ORB=$(readlink -f "$ORB")
E2E_NAME=$(basename "$0" .sh)
E2E_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Screenshots stay beside the binary so a failure can be looked at afterwards.
SHOTS=${E2E_SHOTS:-$(dirname "$ORB")/e2e-shots}/$E2E_NAME${E2E_WM:+-$E2E_WM}
mkdir -p "$SHOTS"
TMP=$(mktemp -d)
ORB_PID=

XVFB_PID=
WM_PID=
FAST=  # big generated trees (fast_dir), in memory where the machine allows

cleanup() {
  if [ -n "$ORB_PID" ] && kill -0 "$ORB_PID" 2>/dev/null; then kill "$ORB_PID" 2>/dev/null || true; fi
  stop_wm
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  [ -z "$FAST" ] || rm -rf "$FAST"
  rm -rf "$TMP"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($E2E_NAME): $*" >&2
  [ -s "$TMP/err" ] && sed 's/^/  orbisect: /' "$TMP/err" >&2
  exit 1
}

# Runs the rest of the calling script under an X server of its own, on a display the server
# picks itself (-displayfd), so tests run one after another never meet a server going away.
# E2E_SCREEN sets its size (1024x768x24); E2E_UNDER_X set means a display is given already.
need_x() {
  [ -n "${E2E_UNDER_X:-}" ] || new_x
  wait_x
  cc -O1 -o "$TMP/xclose" "$E2E_LIB/xclose.c" -lX11 || fail "cannot build the close helper"
}

# A fresh private X server (XVFB_PID, DISPLAY), for tests that end one on purpose; with
# E2E_WM=openbox, a window manager on it (WM_PID).
new_x() {
  stop_wm
  rm -f "$TMP/display"
  Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN:-1024x768x24}" -nolisten tcp -noreset \
    3>"$TMP/display" >"$TMP/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$TMP/display" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || fail "Xvfb did not start: $(tail -1 "$TMP/xvfb.log")"
    sleep 0.1
  done
  [ -s "$TMP/display" ] || fail "Xvfb gave no display"
  export DISPLAY=:$(head -1 "$TMP/display")
  unset XAUTHORITY
  [ -z "${E2E_WM:-}" ] || start_wm
}

# The window manager E2E_WM names, started on $DISPLAY; returns once it manages the screen
# (the root window names its check window, which names the manager). Its settings and cache
# live in the test's own directory, so the user's own never apply and nothing is left.
start_wm() {
  case $E2E_WM in
    openbox) ;;
    *) fail "unknown window manager E2E_WM=$E2E_WM" ;;
  esac
  command -v openbox >/dev/null || fail "E2E_WM=openbox, but openbox is not installed"
  wait_x
  mkdir -p "$TMP/wm/config" "$TMP/wm/cache"
  HOME=$TMP/wm XDG_CONFIG_HOME=$TMP/wm/config XDG_CACHE_HOME=$TMP/wm/cache \
    openbox --sm-disable >"$TMP/wm.log" 2>&1 &
  WM_PID=$!
  local check
  for _ in $(seq 100); do
    kill -0 "$WM_PID" 2>/dev/null || fail "openbox did not start: $(tail -1 "$TMP/wm.log")"
    check=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -o '0x[0-9a-f]*' || true)
    [ -n "$check" ] && xprop -id "$check" -notype _NET_WM_NAME 2>/dev/null | grep -qi openbox && return 0
    sleep 0.1
  done
  fail "openbox does not manage the screen"
}

stop_wm() {
  [ -n "$WM_PID" ] || return 0
  kill "$WM_PID" 2>/dev/null || true
  wait "$WM_PID" 2>/dev/null || true
  WM_PID=
}

wait_x() {
  for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdpyinfo >/dev/null 2>&1 || fail "the X server on $DISPLAY does not answer"
}

# Sets FAST, a directory for big generated trees: in memory (/dev/shm) where there is one, so
# that making and removing them takes a moment; removed with the test's other files. Not to be
# called in a subshell, or nothing would remove it.
fast_dir() {
  if [ -z "$FAST" ]; then
    FAST=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d -p "$TMP")
    FAST=$(readlink -f "$FAST")
  fi
}

# A tree of $2 x 1000 directories under $1 (two levels), for a scan that takes seconds.
make_wide_tree() {
  mkdir -p "$1"
  (cd "$1" && perl -e 'for $a (1 .. $ARGV[0]) { mkdir "a$a" or die; for $b (1 .. 1000) {
    mkdir "a$a/b$b" or die } }' "$2")
}

# True when the program wrote nothing to standard error but, in a sanitizer build, the leak
# checker's list of the suppressions it used.
said_nothing() {
  ! grep -vqE '^(-+|Suppressions used:| +count +bytes template| +[0-9]+ +[0-9]+ .*|)$' "$TMP/err"
}

# Milliseconds since the epoch.
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The descriptors the program has open, one "fd -> target" a line.
fds_of() {
  local fd
  for fd in /proc/"$1"/fd/*; do
    printf '%s -> %s\n' "${fd##*/}" "$(readlink "$fd" 2>/dev/null || echo gone)"
  done | sort -n
}

# Two drives: C: a few files, D: a small tree with known allocated sizes.
#   D:\  files 128K; Alpha 512K (Inner 128K + 384K of files); Beta 256K; Gamma 128K; tiny 4K
make_drives() {
  C=$TMP/c
  D=$TMP/d
  mkdir -p "$C/docs" "$D/Alpha/Inner" "$D/Beta" "$D/Gamma" "$D/tiny"
  fallocate -l 64K "$C/readme.txt"
  fallocate -l 256K "$C/docs/manual.txt"
  fallocate -l 128K "$D/root.bin"
  fallocate -l 384K "$D/Alpha/a.bin"
  fallocate -l 128K "$D/Alpha/Inner/i.bin"
  fallocate -l 256K "$D/Beta/b.bin"
  fallocate -l 128K "$D/Gamma/g.bin"
  fallocate -l 4K "$D/tiny/t.bin"
}

# The pie of the fixture's D:\ in window $1 (square pels, 8 x 16 cells): sets PX PY PW PH, the
# window's place, and clicks on its legend buttons. Alpha is slot 1 of a right-hand column of
# two, lower-left (xc + ry + 24, yc), 64 x 20; "CD .." lower-left (xc - 16, yc + ry + 16), 32 x 20.
pie_geometry() {
  geometry "$1"
  PX=$X PY=$Y PW=$WIDTH PH=$HEIGHT
  xc=$((PW / 2)) yc=$((PH / 2))
  if [ $((3 * PW)) -lt $((5 * PH)) ]; then h=$((3 * PW / 5)); else h=$PH; fi
  ry=$((h / 2 - 48))
  [ "$ry" -gt 1 ] || fail "pie window ${PW}x$PH too small for a pie"
}
click_alpha() { click_at $((PX + xc + ry + 24 + 32)) $((PY + PH - 1 - (yc + 10))); }
click_cd_up() { click_at $((PX + xc)) $((PY + PH - 1 - (yc + ry + 16 + 10))); }

start_orb() {
  "$ORB" "$@" >"$TMP/out" 2>"$TMP/err" &
  ORB_PID=$!
}

# Window id of the visible window whose title is exactly $1 (waits up to 20 s).
wait_window() {
  local re
  re="^$(printf '%s' "$1" | sed 's/[][\\.*^$()+?{}|]/\\&/g')\$"
  for _ in $(seq 200); do
    local id
    id=$(xdotool search --onlyvisible --name "$re" 2>/dev/null | head -1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    kill -0 "$ORB_PID" 2>/dev/null || fail "orbisect ended while waiting for \"$1\""
    sleep 0.1
  done
  fail "no window titled \"$1\""
}

# True while a visible window is titled exactly $1.
has_window() {
  local re
  re="^$(printf '%s' "$1" | sed 's/[][\\.*^$()+?{}|]/\\&/g')\$"
  [ -n "$(xdotool search --onlyvisible --name "$re" 2>/dev/null || true)" ]
}

wait_gone() {
  for _ in $(seq 100); do
    has_window "$1" || return 0
    sleep 0.1
  done
  fail "window \"$1\" is still open"
}

# Visible top-level windows of the program, one id a line.
windows_of() { xdotool search --all --onlyvisible --pid "$ORB_PID" 2>/dev/null || true; }

# Sets X, Y, WIDTH, HEIGHT of a window's content on the screen. (xdotool counts a window that
# a window manager has framed as lying by its decoration further in than it does.)
geometry() {
  local info
  info=$(xwininfo -id "$1") || fail "no window $1"
  X=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  Y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info")
  HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
}

# Sets FX, FY, FW, FH, the window's frame on the screen: its content and the decoration the
# window manager put around it (_NET_FRAME_EXTENTS: IL IR IT IB, all 0 on a bare server).
frame_geometry() {
  geometry "$1"
  local ext
  ext=$(xprop -id "$1" -notype _NET_FRAME_EXTENTS 2>/dev/null | grep -o '[0-9]\+, [0-9]\+, [0-9]\+, [0-9]\+' || true)
  read -r IL IR IT IB <<<"${ext//,/ }"
  IL=${IL:-0} IR=${IR:-0} IT=${IT:-0} IB=${IB:-0}
  FX=$((X - IL)) FY=$((Y - IT)) FW=$((WIDTH + IL + IR)) FH=$((HEIGHT + IT + IB))
}

# The main window's place for checks written for a bare 1024 x 768 server, where its client's
# bottom row is screen row 469 and its left column 0: OX, OY to add to such a screen position.
main_offset() {
  geometry "$1"
  OX=$X OY=$((Y + HEIGHT - 1 - 469))
}

close_window() { "$TMP/xclose" "$1" || fail "cannot send the close request to $1"; }

# Waits for the program to end; sets RC.
wait_exit() {
  for _ in $(seq 100); do
    if ! kill -0 "$ORB_PID" 2>/dev/null; then
      RC=0
      wait "$ORB_PID" || RC=$?
      ORB_PID=
      return 0
    fi
    sleep 0.1
  done
  fail "orbisect did not end"
}

# Lets the program draw; then the whole screen into $SHOTS/$1.png.
shot() {
  sleep 0.5
  import -window root "$SHOTS/$1.png"
  SHOT=$SHOTS/$1.png
}

# The pel at screen (x, y) of the last shot, as RRGGBB.
pel() {
  convert "$SHOT" -crop "1x1+$1+$2" -depth 8 txt:- | tail -1 | grep -o '#[0-9A-Fa-f]\{6\}' | head -1 |
    tr -d '#' | tr a-f A-F
}

# Count of pels in the rectangle x, y, w, h of the last shot that differ from colour $5.
count_not() {
  convert "$SHOT" -crop "$3x$4+$1+$2" -depth 8 txt:- | tail -n +2 |
    grep -o '#[0-9A-Fa-f]\{6\}' | tr -d '#' | tr a-f A-F | grep -vc "^$5\$" || true
}

# Count of pels in the rectangle x, y, w, h of the last shot that have colour $5.
count_is() {
  convert "$SHOT" -crop "$3x$4+$1+$2" -depth 8 txt:- | tail -n +2 |
    grep -o '#[0-9A-Fa-f]\{6\}' | tr -d '#' | tr a-f A-F | grep -c "^$5\$" || true
}

# Focus a window and type keys into it (xdotool key syntax).
keys() {
  local w=$1
  shift
  xdotool windowfocus --sync "$w" 2>/dev/null || xdotool windowfocus "$w"
  xdotool key --delay 60 "$@"
  sleep 0.3
}

# Click at screen (x, y).
click_at() {
  xdotool mousemove --sync "$1" "$2" 2>/dev/null || xdotool mousemove "$1" "$2"
  sleep 0.1
  xdotool click 1
  sleep 0.3
}
