#!/usr/bin/env bash
# Runs every reproduction in bench/repro against each korvalin binary (or
# build directory) given, one after the other, and prints their figures
# under the binary's name. root_identity.sh needs root; sparse_config.py
# takes about 100 s on a build that reads the whole file. A korvalin.exe
# (the Windows build) is tried under Wine with range_locks.py alone.
#
#   bench/repro/all.sh BUILD...
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export PYTHONDONTWRITEBYTECODE=1
for build in "$@"; do
  echo "== $build"
  if [[ $build == *.exe ]]; then
    python3 "$here/range_locks.py" "$build"
    continue
  fi
  for driver in run_lock.py log_appenders.py torn_line.py lock_window.py record_window.py \
    range_locks.py no_locks.py \
    texts_and_awards.py sparse_config.py signals.py name_line_ends.py; do
    echo "-- $driver"
    python3 "$here/$driver" "$build"
  done
  echo "-- root_identity.sh"
  "$here/root_identity.sh" "$build"
done
