#!/usr/bin/env bash
# Times `mount` of the portal-like DAT against `fuse-zip -r` of a stored zip of the same files, and
# against reading the files `unpack` writes on disk, in one hyperfine invocation; prints the report's
# section for them (Markdown) on standard output, progress on standard error.
#
#   bench/mount.sh OURS CACHE [RUNS]
#
# CACHE holds quorvel-bench-gen's inputs: portal.dat and portal.zip, whose names and bytes are those
# `unpack` writes. bench/run calls it; it also runs alone on a cache of those inputs.
set -euo pipefail
ours=$(realpath "$1")
cache=$(realpath "$2")
runs=${3:-5}
if [ ! -c /dev/fuse ]; then
  printf '\n## Mounted folder\n\nNot measured: this machine has no /dev/fuse.\n'
  exit 0
fi
results=$cache/results
out=$cache/out
mkdir -p "$results" "$out"
cd "$cache"

ours_folder=$out/mount-ours
peer_folder=$out/mount-fuse-zip
disk_folder=$out/mount-files
unmount() { for f in "$ours_folder" "$peer_folder"; do mountpoint -q "$f" && fusermount3 -u "$f"; done; return 0; }
trap unmount EXIT
unmount
mkdir -p "$ours_folder" "$peer_folder"
if [ ! -d "$disk_folder" ]; then
  "$ours" unpack portal.dat "$disk_folder.partial" >/dev/null
  mv "$disk_folder.partial" "$disk_folder"
fi

# Every run mounts, does its job and unmounts, so each starts with the mount's caches cold and the
# input's pages warm (from the warm-up run).
list='find FOLDER -printf "%s\n" >/dev/null'
read_all='find FOLDER -type f -exec cat {} + >/dev/null'
mounted() { # mounted MOUNT_COMMAND FOLDER JOB: the command line of one run
  echo "$1 $2 && ${3//FOLDER/$2}; fusermount3 -u $2"
}
echo "== mount" >&2
sync
hyperfine --style basic --runs "$runs" --warmup 1 --output=null --export-csv "$results/mount.csv" \
  -n "mount portal: list" "$(mounted "$ours mount portal.dat" "$ours_folder" "$list")" \
  -n "fuse-zip portal: list" "$(mounted "fuse-zip -r portal.zip" "$peer_folder" "$list")" \
  -n "mount portal: read all" "$(mounted "$ours mount portal.dat" "$ours_folder" "$read_all")" \
  -n "fuse-zip portal: read all" "$(mounted "fuse-zip -r portal.zip" "$peer_folder" "$read_all")" \
  -n "unpacked portal: read all" "${read_all//FOLDER/$disk_folder}" >"$results/mount.log"

mean() { awk -F, -v n="$1" '$1 == n {print $2; exit}' "$results/mount.csv"; }
cpu() { awk -F, -v n="$1" '$1 == n {print $5 + $6; exit}' "$results/mount.csv"; }
ms() { awk -v t="$1" 'BEGIN {printf "%.1f", t * 1000}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN {print (r <= t ? "met" : "**missed**")}'; }
row() { # row OURS PEER TARGET, as bench/run writes its rows
  local r
  r=$(ratio "$(mean "$1")" "$(mean "$2")")
  printf '| `%s` | %s | `%s` | %s | %s | %s | %s | %s |\n' "$1" "$(ms "$(mean "$1")")" "$2" "$(ms "$(mean "$2")")" \
    "$r" "$(ratio "$(cpu "$1")" "$(cpu "$2")")" "$3" "$(verdict "$r" "${3#≤ }")"
}

echo
echo "## Mounted folder"
echo
echo "\`mount\` of the portal-like DAT against \`fuse-zip -r\` of a stored zip of the same files, and against"
echo "the files \`unpack\` writes read from disk. Each run of a mount mounts, lists (\`find -printf '%s'\`) or"
echo "reads every file once (\`find -type f -exec cat {} +\`) and unmounts, so the mount's caches start cold"
echo "and the input's pages warm. The CPU ratio counts the commands the shell waits for, not the background"
echo "process that serves either mount."
echo
echo "| Ours | ms | Peer | ms | Ratio | CPU ratio | Target | |"
echo "|---|---:|---|---:|---:|---:|---|---|"
row "mount portal: list" "fuse-zip portal: list" "≤ 0.5"
row "mount portal: read all" "fuse-zip portal: read all" "≤ 0.7"
row "mount portal: read all" "unpacked portal: read all" "≤ 2"
