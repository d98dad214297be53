#!/usr/bin/env bash
# korvalin.exe on a console under Wine: standard input and output are a
# pseudo-terminal of script(1), which Wine presents to the program as its
# console. Checks the display, the key wait after a failure, and Ctrl-C in
# the middle of a run.
#
# usage: windows_console.sh KORVALIN_EXE KORVALIN_GAMEGEN_EXE [WINE]
set -euo pipefail

windows_exe=$(realpath "$1")
gamegen_exe=$(realpath "$2")
wine=${3:-wine}
export WINEDEBUG=${WINEDEBUG:--all}

scratch=$(mktemp -d)
writer_pid=
cleanup() {
  [ -z "$writer_pid" ] || kill "$writer_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# on_console GAME TYPESCRIPT: runs the program in GAME on a terminal whose
# input comes from the FIFO $scratch/keys; the exit status is the program's.
on_console() {
  (cd "$1" && script -qfec "$(printf '%q ' "$wine" "$windows_exe")" /dev/null \
    <"$scratch/keys" >"$2" 2>&1)
}

# wait_for TYPESCRIPT TEXT: until the program has shown TEXT (20 s at most).
wait_for() {
  local tries=0
  until grep -q "$2" "$1" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -lt 400 ] || return 1
    sleep 0.05
  done
}

mkfifo "$scratch/keys"

# The key wait: no configuration, so the run fails and waits for a key; a
# key two seconds after the prompt ends it.
mkdir "$scratch/no-config"
exec 3<>"$scratch/keys"
started=$(now_ms)
on_console "$scratch/no-config" "$scratch/wait.out" &
run_pid=$!
if wait_for "$scratch/wait.out" "Hit any key to return to system"; then
  sleep 2
  printf 'k' >&3
else
  fail "key wait: no prompt"
  printf 'k' >&3
fi
status=0
wait "$run_pid" || status=$?
exec 3>&-
elapsed=$(($(now_ms) - started))
[ "$status" = 53 ] || fail "key wait: exit status $status, not 53"
[ "$elapsed" -ge 2000 ] || fail "key wait: ended after $elapsed ms, before the key"
grep -q $'\x1b\[2J' "$scratch/wait.out" || fail "key wait: the console was not cleared"
grep -q "File not found in module FUNC     at address" "$scratch/wait.out" ||
  fail "key wait: no failure report"
[ "$failures" -ne 0 ] || echo "key wait: the prompt stayed until the key, exit status 53"

# Ctrl-C while players are paid: with 500,000 occupied message slots the
# first player's message takes long to place, and the request is sent as
# soon as the header shows. It is honoured between two players: the player
# in progress is finished and the files are closed. Every player of the
# benchmark game is payable, so the notice "Interrupted before player N"
# means that players 2 to N-1 were paid, each with its log line. The award
# lines are not counted: Wine draws its screen onto the terminal, not the
# stream of text, and a line that scrolls by between two redraws is never
# drawn.
"$wine" "$gamegen_exe" bench "$scratch/bench" >/dev/null
head -c $((186 * 500000)) /dev/zero | tr '\0' z >"$scratch/bench/QZSMF.DAT"
exec 3<>"$scratch/keys"
on_console "$scratch/bench" "$scratch/interrupt.out" &
run_pid=$!
wait_for "$scratch/interrupt.out" "Scanning for players" || fail "interrupt: no header"
printf '\003' >&3
status=0
wait "$run_pid" || status=$?
exec 3>&-
next=$(grep -ao "Interrupted before player [0-9]*" "$scratch/interrupt.out" | grep -o "[0-9]*$" || true)
logged=$(grep -c "" "$scratch/bench/QZOPENG.DAT" || true)
[ "$status" = 130 ] || fail "interrupt: exit status $status, not 130"
if [ -z "$next" ]; then
  fail "interrupt: no notice"
elif [ "$logged" != $((next - 2)) ]; then
  fail "interrupt: interrupted before player $next but $logged log lines"
fi
[ "$failures" -ne 0 ] ||
  echo "interrupt: exit status 130 before player $next, each player before it logged"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s) on the console"
  exit 1
fi
