#!/usr/bin/env bash
# A viewer starts nothing: with no session bus about, nothing tries to start one
# (dbus-launch) while the program opens its windows and closes again.
source "$(dirname "$0")/lib/common.bash"
command -v strace >/dev/null || { echo "SKIP $E2E_NAME: strace is not installed"; exit 77; }
need_x "$@"
make_drives
mkdir -p "$TMP/run"
# LeakSanitizer cannot run under ptrace; leaks are the other scripts' to find.
env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$TMP/run" \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  strace -f -qq -e trace=execve -o "$TMP/trace" "$ORB" "$C" >"$TMP/out" 2>"$TMP/err" &
ORB_PID=$!
MAIN=$(wait_window Orbisect)
keys "$MAIN" c
wait_window 'C:\' >/dev/null
quit_main
started=$(grep -c 'execve(' "$TMP/trace" || true)
[ "$started" -eq 1 ] || fail "the program ran $((started - 1)) other programs: $(grep 'execve(' "$TMP/trace" | tail -n +2 | head -3)"
echo "PASS $E2E_NAME"
