#!/usr/bin/env bash
# Runs as root against game directories of other users. Makes the users
# kvr_own and kvr_door and the group kvr_bbs (kvr_own a member), and removes
# them and the scratch directory at the end.
#
#   owner-group   a game directory made by `install -d -o kvr_own` (group
#                 root); the owner links KORVALIN.CFG to a root:root 0640
#                 file and QZOPENG.DAT to a root:root 0660 file: does a
#                 root run (and --check, and the dry run) copy the secret's
#                 lines, and write
#                 the 0660 file?
#   node-links    a root-owned node directory whose game files are links
#                 into kvr_own's shared directory; kvr_own replaces the
#                 shared log by a link to a root:root 0644 passwd-format
#                 file and names player 2 "x" LF "evil::0:0::/root:/bin/sh":
#                 is the passwd-format file written?
#   procfs        QZOPENG.DAT a link to /proc/sys/kernel/hostname in a
#                 directory of root's, the run in a UTS namespace of its own
#                 (unshare -u, so only that namespace's host name can change)
#   group-share   game files kvr_door:kvr_bbs 0664 in kvr_own's directory:
#                 a root run, and kvr_own's own run
#   root-file     QZOPENG.DAT root:root 0644 in kvr_own's directory
#
#   bench/repro/root_identity.sh KORVALIN_BINARY
set -uo pipefail
bin=$(realpath "$1")
[ -d "$bin" ] && bin=$bin/korvalin
here=$(cd "$(dirname "$0")" && pwd)
gamegen=${GAMEGEN:-$here/../../build/default/korvalin-gamegen}
[ "$(id -u)" = 0 ] || { echo "root_identity.sh: run it as root" >&2; exit 2; }

scratch=$(mktemp -d /tmp/korvalin-root.XXXXXX)
chmod 0755 "$scratch"
cleanup() {
  rm -rf "$scratch"
  userdel kvr_own 2>/dev/null
  userdel kvr_door 2>/dev/null
  groupdel kvr_bbs 2>/dev/null
}
trap cleanup EXIT
groupadd kvr_bbs
useradd -M -N -g users -G kvr_bbs -s /usr/sbin/nologin kvr_own
useradd -M -N -g users -s /usr/sbin/nologin kvr_door

as_own() { runuser -u kvr_own -- "$@"; }
crlf_config() { printf '%s\r\n' "$@"; }

# owner-group
d=$scratch/owner-group
install -d -o kvr_own "$d"
"$gamegen" demo "$d/tmp" >/dev/null && mv "$d"/tmp/* "$d" && rmdir "$d/tmp"
rm "$d/KORVALIN.CFG" "$d/QZOPENG.DAT"
crlf_config 0 500 XP 2.5 100 "SECRET-MESSAGE @" "SECRET-LOG @" >"$scratch/secret.cfg"
chmod 0640 "$scratch/secret.cfg"
: >"$scratch/root-0660.log"; chmod 0660 "$scratch/root-0660.log"
chown kvr_own "$d"/*
as_own ln -s "$scratch/secret.cfg" "$d/KORVALIN.CFG"
as_own ln -s "$scratch/root-0660.log" "$d/QZOPENG.DAT"
check_out=$("$bin" --check -C "$d" 2>&1); check_status=$?
dry_out=$("$bin" -n -C "$d" 2>&1); dry_status=$?
"$bin" -C "$d" >"$scratch/out" 2>"$scratch/err"; status=$?
echo "owner-group: group of $d: $(stat -c %G "$d"); --check status $check_status," \
  "SECRET in its output: $(grep -c SECRET <<<"$check_out"); dry run status $dry_status," \
  "SECRET in its output: $(grep -c SECRET <<<"$dry_out"); run status $status;" \
  "SECRET lines in the message file: $(grep -ac SECRET-MESSAGE "$d/QZSMF.DAT"), in the 0660 file:" \
  "$(grep -ac SECRET-LOG "$scratch/root-0660.log"), its size $(stat -c %s "$scratch/root-0660.log");" \
  "stderr: $(head -c 200 "$scratch/err" | head -n 1)"

# node-links
shared=$scratch/shared; node=$scratch/node
install -d -o kvr_own "$shared"; install -d "$node"
"$gamegen" demo "$node/tmp" >/dev/null
mv "$node"/tmp/{QZDATA.DAT,MIRVAULT.DAT,QZSMF.DAT,QZOPENG.DAT} "$shared"
mv "$node/tmp/KORVALIN.CFG" "$node"; rmdir "$node/tmp"
chown kvr_own "$shared"/*
for f in QZDATA.DAT MIRVAULT.DAT QZSMF.DAT QZOPENG.DAT; do ln -s "$shared/$f" "$node/$f"; done
python3 - "$shared/QZDATA.DAT" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
name = b"x\nevil::0:0::/root:/bin/sh"
data[252:294] = bytes([len(name)]) + name.ljust(41, b"\0")
open(path, "wb").write(bytes(data))
PY
printf 'root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n' >"$scratch/passwd"
before_size=$(stat -c %s "$scratch/passwd")
as_own rm "$shared/QZOPENG.DAT"
as_own ln -s "$scratch/passwd" "$shared/QZOPENG.DAT"
"$bin" -C "$node" >"$scratch/out" 2>"$scratch/err"; status=$?
echo "node-links: run status $status; passwd-format file $before_size -> $(stat -c %s "$scratch/passwd") bytes," \
  "lines 'evil::0:0::/root:/bin/sh' in it: $(grep -c '^evil::0:0::/root:/bin/sh' "$scratch/passwd");" \
  "stderr: $(head -n 1 "$scratch/err" | head -c 200)"

# procfs
d=$scratch/procfs; mkdir "$d"
"$gamegen" demo "$d" >/dev/null
rm "$d/QZOPENG.DAT"; ln -s /proc/sys/kernel/hostname "$d/QZOPENG.DAT"
result=$(unshare -u sh -c 'hostname kvr-before; "$1" -C "$2" >/dev/null 2>"$3"; echo "$? $(hostname)"' sh "$bin" "$d" "$scratch/err")
echo "procfs: run status and the namespace's host name afterwards (was kvr-before): $result;" \
  "stderr: $(head -n 1 "$scratch/err" | head -c 200); this machine's host name: $(hostname)"

# group-share
d=$scratch/group-share
install -d -o kvr_own "$d"
"$gamegen" demo "$d/tmp" >/dev/null && mv "$d"/tmp/* "$d" && rmdir "$d/tmp"
chown kvr_door:kvr_bbs "$d"/{QZDATA.DAT,MIRVAULT.DAT,QZSMF.DAT,QZOPENG.DAT}
chmod 0664 "$d"/{QZDATA.DAT,MIRVAULT.DAT,QZSMF.DAT,QZOPENG.DAT}
cp -a "$d" "$d-copy"
"$bin" -C "$d" >"$scratch/out" 2>"$scratch/err"; status=$?
as_own "$bin" -C "$d-copy" >/dev/null 2>"$scratch/err2"; own_status=$?
echo "group-share: root run status $status (stderr: $(head -n 1 "$scratch/err" | head -c 160));" \
  "kvr_own's own run status $own_status"

# root-file
d=$scratch/root-file
install -d -o kvr_own "$d"
"$gamegen" demo "$d/tmp" >/dev/null && mv "$d"/tmp/* "$d" && rmdir "$d/tmp"
chown kvr_own "$d"/*; chown root:root "$d/QZOPENG.DAT"
"$bin" -C "$d" >"$scratch/out" 2>"$scratch/err"; status=$?
echo "root-file: run status $status; stderr: $(head -n 2 "$scratch/err" | tr '\n' ' ' | head -c 300)"
