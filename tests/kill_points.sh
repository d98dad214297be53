#!/usr/bin/env bash
# The real program killed (SIGKILL, through strace's fault injection) at
# each of its writes of a pay run of the demo game (pwrite64; pwritev2,
# which appends the log's lines and writes the journal's forced records;
# write): a plain run after it refuses and writes nothing, --resume leaves the
# files of one run without a stop (the messages' stamps aside), --undo those
# before the run. Where the kill left the game paid in part, --resume and
# --undo are killed in turn at each of their writes and cuts (the undo with
# another program's line appended to the log after the run, so that it
# moves lines), and the same command run again must end as one that was
# never killed. Skipped (77) without an strace that injects signals.
# Given a game directory, it uses that game instead of the demo game (the
# benchmark game of korvalin-gamegen bench: about 600 kill points, some
# minutes).
#
#   kill_points.sh KORVALIN SOURCE_DIR [GAME_DIR]
set -uo pipefail
korvalin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
demo=${3:-$2/examples/demo}
command -v strace >/dev/null || { echo "strace is not installed"; exit 77; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvalin-kill.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
strace -f -o /dev/null -e inject=pwrite64:signal=KILL:when=1 true 2>/dev/null ||
  { echo "this strace cannot inject signals"; exit 77; }

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
run() { (cd "$1" && shift && "$korvalin" "$@" </dev/null >/dev/null 2>&1); }
game_files=(MIRVAULT.DAT QZDATA.DAT QZOPENG.DAT KORVALIN.CFG)
# Whether the game files of $1 and $2 are the same, the messages' stamps
# (bytes 165 to 185 of each 186-byte slot) aside.
same_game() {
  for file in "${game_files[@]}"; do cmp -s "$1/$file" "$2/$file" || return 1; done
  [ "$(stat -c %s "$1/QZSMF.DAT")" = "$(stat -c %s "$2/QZSMF.DAT")" ] || return 1
  { cmp -l "$1/QZSMF.DAT" "$2/QZSMF.DAT" || true; } |
    awk '{ if (($1 - 1) % 186 < 165) exit 1 }'
}

# Puts the files of the killed directory back as the kill left them, each
# written over in place (an existing file keeps its inode under cp).
restore() {
  for file in "$killed"/*; do [ -e "$saved/$(basename "$file")" ] || rm -f "$file"; done
  for file in "$saved"/*; do cp "$file" "$killed/"; done
}

other_line="Other door: Zed read the news"
# --resume and --undo of the game paid in part as the kill left it
# ($saved), each killed at each of its writes and cuts, then run again in
# the same directory; $1 names the pay run's kill point. Run again, each
# must end as the same command never killed: the run without a stop
# (--resume) or the game before the run with the other program's line
# (--undo). One exception: after a kill between a player's message and
# log line (an appending write, pwritev2), the other program's line stands
# where the run's would have gone, which no byte tells from an edit of the
# run's line, so --undo takes back the rest and names that line (85); run
# again after a kill that came once the lines before had moved up over it,
# it finds the log ending there and says all is taken back (0), and after
# one that came once it had ended (while it printed its report), it finds
# nothing to take back (82): the files the same each time.
kill_recovery() {
  local point=$1 task call calls n status unkilled expected
  for task in --resume --undo; do
    restore
    [ $task = --undo ] && printf '%s\r\n' "$other_line" >>"$killed/QZOPENG.DAT"
    run "$killed" $task
    unkilled=$?
    rm -rf "$scratch/unkilled" && cp -r "$killed" "$scratch/unkilled"
    expected="$scratch/clean"
    [ $task = --undo ] && expected="$scratch/before_other"
    if [ $unkilled = 0 ] || [ $unkilled = 82 ]; then
      same_game "$scratch/unkilled" "$expected" ||
        fail "$point, $task never killed: it left other files than expected"
    elif ! { [ $unkilled = 85 ] && [ $task = --undo ] && [[ $point == *pwritev2* ]]; }; then
      fail "$point, $task never killed: it ended with $unkilled"
    fi
    for call in pwrite64 pwritev2 write ftruncate; do
      restore
      [ $task = --undo ] && printf '%s\r\n' "$other_line" >>"$killed/QZOPENG.DAT"
      calls=$(cd "$killed" &&
        strace -f -c -e trace=$call -o "$scratch/count.txt" "$korvalin" $task </dev/null \
          >/dev/null 2>&1
        awk -v c=$call '$NF == c { print $4 }' "$scratch/count.txt")
      for ((n = 1; n <= ${calls:-0}; n++)); do
        recovery_points=$((recovery_points + 1))
        restore
        [ $task = --undo ] && printf '%s\r\n' "$other_line" >>"$killed/QZOPENG.DAT"
        (cd "$killed" &&
          strace -f -o /dev/null -e inject=$call:signal=KILL:when=$n "$korvalin" $task \
            </dev/null >/dev/null 2>&1) 2>/dev/null
        run "$killed" $task
        status=$?
        if [ $unkilled = 0 ] || [ $unkilled = 82 ]; then
          { [ $status = 0 ] || [ $status = 82 ]; } ||
            fail "$point, $task killed at $call $n: run again, it ended with $status"
        else
          { [ $status = $unkilled ] || [ $status = 0 ] || [ $status = 82 ]; } ||
            fail "$point, $task killed at $call $n: run again, it ended with $status, not" \
              "$unkilled as never killed"
        fi
        same_game "$killed" "$scratch/unkilled" ||
          fail "$point, $task killed at $call $n: run again, it left other files than one" \
            "never killed"
      done
    done
  done
}

cp -r "$demo" "$scratch/before"
cp -r "$demo" "$scratch/before_other"
printf '%s\r\n' "$other_line" >>"$scratch/before_other/QZOPENG.DAT"
recovery_points=0
cp -r "$demo" "$scratch/clean"
run "$scratch/clean" || fail "the run without a stop"
points=0
stopped=0  # kill points that left the game paid in part
for call in pwrite64 pwritev2 write; do
  calls=$(cd "$scratch" && cp -r before count && cd count &&
    strace -f -c -e trace=$call -o "$scratch/count.txt" "$korvalin" </dev/null >/dev/null 2>&1;
    awk -v c=$call '$NF == c { print $4 }' "$scratch/count.txt")
  rm -rf "$scratch/count"
  for ((n = 1; n <= ${calls:-0}; n++)); do
    points=$((points + 1))
    killed="$scratch/killed"
    rm -rf "$killed" && cp -r "$scratch/before" "$killed"
    (cd "$killed" &&
      strace -f -o /dev/null -e inject=$call:signal=KILL:when=$n "$korvalin" </dev/null \
        >/dev/null 2>&1) 2>/dev/null
    # Each task runs in the killed directory itself, its files put back in
    # place before it (the same files, so the same bank: a journal is the
    # journal of its bank's file, which a copy is not).
    saved="$scratch/saved"
    rm -rf "$saved" && cp -r "$killed" "$saved"
    # A kill after every game write (in the report's last lines, say) may
    # come before or after the journal's end: then a plain run pays again
    # or refuses, either of which is right.
    if ! same_game "$saved" "$scratch/before" && ! same_game "$saved" "$scratch/clean"; then
      stopped=$((stopped + 1))
      run "$killed"
      status=$?
      [ $status = 80 ] || fail "$call $n: a plain run after the kill ended with $status, not 80"
      same_game "$killed" "$saved" &&
        cmp -s "$killed/KORVALIN.JNL" "$saved/KORVALIN.JNL" ||
        fail "$call $n: the refused plain run wrote"
      # Every fourth such point, or every one with KORVALIN_KILL_RECOVERY_EVERY.
      if [ -n "${KORVALIN_KILL_RECOVERY_EVERY:-}" ] || [ $((stopped % 4)) = 1 ]; then
        kill_recovery "pay run killed at $call $n"
      fi
    fi
    restore
    run "$killed" --resume
    status=$?
    if [ $status = 0 ]; then
      same_game "$killed" "$scratch/clean" ||
        fail "$call $n: --resume did not give the files of the run without a stop"
    elif [ $status = 82 ]; then
      same_game "$killed" "$scratch/clean" || same_game "$killed" "$scratch/before" ||
        fail "$call $n: nothing to resume, but the run was cut"
    else
      fail "$call $n: --resume ended with $status"
    fi
    restore
    run "$killed" --undo
    status=$?
    { [ $status = 0 ] || [ $status = 82 ]; } || fail "$call $n: --undo ended with $status"
    for file in "${game_files[@]}" QZSMF.DAT; do
      cmp -s "$killed/$file" "$scratch/before/$file" ||
        fail "$call $n: --undo left $file other than before the run"
    done
  done
done
echo "$points kill points, $stopped of them with the game paid in part, $recovery_points" \
  "of --resume and --undo after them, $failures failure(s)"
[ $points -gt 10 ] && [ $stopped -gt 5 ] || fail "too few kill points"
[ $failures = 0 ]
