#!/usr/bin/env bash
# The same pay runs by the Linux build and by the Windows build (under Wine)
# on copies of the same game directory: both must leave the same bytes in
# every file and write the same redirected report with the same exit status.
# Only the time and date stamps of the messages posted may differ, since the
# two runs do not happen in the same second.
#
# usage: same_run_as_linux.sh LINUX_BUILD_DIR KORVALIN_EXE [WINE]
# Exits with 77 (skipped) when the Linux build holds no korvalin.
set -euo pipefail

linux_build=$1
windows_exe=$(realpath "$2")
wine=${3:-wine}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

if [ ! -x "$linux_build/korvalin" ] || [ ! -x "$linux_build/korvalin-gamegen" ]; then
  echo "skipped: no Linux build in $linux_build"
  exit 77
fi
linux_build=$(cd "$linux_build" && pwd)
export WINEDEBUG=${WINEDEBUG:--all}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

readonly slot_size=186
readonly stamps_offset=165 # the time stamp, then the date stamp, to the slot's end

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Differences between two message files outside the stamps of a slot.
differences_besides_stamps() {
  cmp -l "$1" "$2" | awk -v size=$slot_size -v stamps=$stamps_offset \
    '(($1 - 1) % size) < stamps { print "offset " $1 - 1 ": " $2 " / " $3 }' || true
}

# compare NAME GAME_DIR EXPECTED_STATUS [ARGUMENTS...]
compare() {
  local name=$1 game=$2 expected=$3
  local failures_before=$failures
  shift 3
  local linux=$scratch/$name-linux windows=$scratch/$name-windows
  cp -r "$game" "$linux"
  cp -r "$game" "$windows"

  local linux_status=0 windows_status=0
  (cd "$linux" && "$linux_build/korvalin" "$@" <"$scratch/empty" >"$scratch/$name-linux.out") ||
    linux_status=$?
  (cd "$windows" && "$wine" "$windows_exe" "$@" <"$scratch/empty" >"$scratch/$name-windows.out") ||
    windows_status=$?

  [ "$linux_status" = "$expected" ] || fail "$name: the Linux run ended with $linux_status"
  [ "$windows_status" = "$linux_status" ] ||
    fail "$name: exit status $windows_status under Wine, $linux_status on Linux"
  cmp -s "$scratch/$name-linux.out" "$scratch/$name-windows.out" ||
    fail "$name: the reports differ"
  [ -s "$scratch/$name-linux.out" ] || fail "$name: the Linux run printed nothing"

  local file
  for file in KORVALIN.CFG QZDATA.DAT MIRVAULT.DAT QZSMF.DAT QZOPENG.DAT; do
    local in_linux=no in_windows=no
    [ ! -e "$linux/$file" ] || in_linux=yes
    [ ! -e "$windows/$file" ] || in_windows=yes
    if [ "$in_linux" != "$in_windows" ]; then
      fail "$name: $file exists after only one of the runs"
      continue
    fi
    [ "$in_linux" = yes ] || continue
    if [ "$(stat -c %s "$linux/$file")" != "$(stat -c %s "$windows/$file")" ]; then
      fail "$name: $file is $(stat -c %s "$windows/$file") bytes under Wine," \
        "$(stat -c %s "$linux/$file") on Linux"
    elif [ "$file" = QZSMF.DAT ]; then
      local outside
      outside=$(differences_besides_stamps "$linux/$file" "$windows/$file")
      [ -z "$outside" ] || fail "$name: $file differs outside the stamps: $(head -3 <<<"$outside")"
    else
      cmp -s "$linux/$file" "$windows/$file" || fail "$name: $file differs"
    fi
  done
  [ "$failures" -ne "$failures_before" ] ||
    echo "$name: exit status $windows_status, $(wc -c <"$scratch/$name-windows.out") bytes of" \
      "report, the same bytes from both runs"
}

: >"$scratch/empty"

compare demo "$source_dir/examples/demo" 0
# The demo's players are paid: the runs did change the files they compare.
cmp -s "$source_dir/examples/demo/QZSMF.DAT" "$scratch/demo-windows/QZSMF.DAT" &&
  fail "demo: the run posted no message"
cmp -s "$source_dir/examples/demo/MIRVAULT.DAT" "$scratch/demo-windows/MIRVAULT.DAT" &&
  fail "demo: the run paid nobody"
grep -q "Awarding" "$scratch/demo-windows.out" || fail "demo: no award line"

"$linux_build/korvalin-gamegen" bench "$scratch/bench" >/dev/null
compare bench "$scratch/bench" 0
[ "$(grep -c "Awarding" "$scratch/bench-windows.out")" -gt 100 ] ||
  fail "bench: fewer than 100 players paid"

compare dry-run "$source_dir/examples/demo" 0 --dry-run

# A configuration one line short stops both runs with the same report.
mkdir "$scratch/short"
cp "$source_dir"/examples/demo/*.DAT "$scratch/short/"
head -n 6 "$source_dir/examples/demo/KORVALIN.CFG" >"$scratch/short/KORVALIN.CFG"
compare short-configuration "$scratch/short" 62
grep -q "Input past end of file in module FUNC" "$scratch/short-configuration-windows.out" ||
  fail "short-configuration: no failure report"

# Standard output on a full disk: both builds pay as the demo runs above did,
# end with status 1 and say why on standard error.
failures_before=$failures
for build in linux windows; do
  cp -r "$source_dir/examples/demo" "$scratch/full-$build"
  command=("$linux_build/korvalin")
  [ "$build" = linux ] || command=("$wine" "$windows_exe")
  status=0
  (cd "$scratch/full-$build" && "${command[@]}" <"$scratch/empty" >/dev/full \
    2>"$scratch/full-$build.err") || status=$?
  [ "$status" = 1 ] || fail "full-output: the $build run ended with $status, not 1"
  grep -q "the report could not be written in full to standard output" "$scratch/full-$build.err" ||
    fail "full-output: the $build run said nothing on standard error"
  for file in MIRVAULT.DAT QZOPENG.DAT; do
    cmp -s "$scratch/demo-$build/$file" "$scratch/full-$build/$file" ||
      fail "full-output: the $build run left another $file than with its report read"
  done
done
[ "$failures" -ne "$failures_before" ] ||
  echo "full-output: exit status 1 from both runs, the same payments as with the report read"

if [ "$failures" -ne 0 ]; then
  echo "$failures difference(s) between the Linux and the Windows runs"
  exit 1
fi
echo "the Windows build's runs match the Linux build's"
