#!/usr/bin/env bash
# The auditor's figures: checking an archive of receipts in one call against
# the ways a user would script it (one process per file, in a loop or under
# `xargs -P`), and the memory `show` takes for a large receipt. Prints one
# table: figure, ours, peer, ratio, target, verdict (medians of hyperfine).
#
#   bash bench/bench_audit.sh
#
# As root on Debian 12: installs what is missing (hyperfine,
# jq, time and the build tools), builds a Release build of its own, makes its
# inputs in a temporary directory that is removed afterwards (about 200 MB),
# and exits 0 when every target is met, 1 when one is missed or a command
# fails. Takes about two minutes on 2 cores.
#
# Environment:
#   BENCH_BUILD_DIR  build directory (default <repo>/build-bench)
#   BENCH_RECEIPTS   receipts in the archive (default 10000)
#   BENCH_RUNS       hyperfine runs per figure (default 5)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$repo/build-bench}
receipts=${BENCH_RECEIPTS:-10000}
runs=${BENCH_RUNS:-5}
cores=$(nproc)

# shellcheck source=bench/common.sh
source "$repo/bench/common.sh"

set_up_bench jq hyperfine time g++ cmake ninja-build libssl-dev

# The archive: small sealed receipts of a few events, as a year of CI jobs
# leaves them, each its own file.
say "making $receipts receipts in $work"
mkdir "$work/archive"
"$vt" new --out "$work/one.json" --actor ci --authorization "change 7" --summary "nightly" >/dev/null
for step in 1 2 3; do
  "$vt" record --receipt "$work/one.json" --tool deploy --input-json "{\"step\":$step}" \
    --output-json '{"status":"ok"}' >/dev/null
done
"$vt" seal --receipt "$work/one.json" >/dev/null
one=$(<"$work/one.json")
for ((i = 0; i < receipts; i++)); do
  printf '%s' "$one" >"$work/archive/job-$i.receipt.json"
done
"$build/bench_receipt" --write "$work/100k.json" --sealed --events 100000 --output-bytes 40
cat "$work"/archive/* "$work/100k.json" >/dev/null  # into the page cache

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
say ""
say "== archive of $receipts receipts"
cd "$work/archive"
hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/archive.json" \
  -n many "$vt verify --json ./*.json > /dev/null" \
  -n xargs "printf '%s\\0' ./*.json | xargs -0 -P$cores -n 1 $vt verify --json > /dev/null" >&2
# The loop takes minutes: one run, reported only.
hyperfine --style basic --runs 1 --export-json "$work/loop.json" \
  -n loop "for f in ./*.json; do $vt verify --json \"\$f\"; done > /dev/null" >&2
cd "$work"
median() { jq -s -r --arg n "$1" '[.[].results[]] | .[] | select(.command == $n) | .median' "$work/archive.json" "$work/loop.json"; }

show_kib=$(peak_kib "$vt" show "$work/100k.json")
verify_kib=$(peak_kib "$vt" verify "$work/100k.json")
"$vt" show "$work/100k.json" >"$work/shown.txt"
show_events=$(grep -c '^Event ' "$work/shown.txt")

ratio_row() {  # FIGURE PEER MIN: peer's time / ours, at least MIN (empty: reported)
  local cells o p r v
  cells=$(awk -v o="$(median many)" -v p="$(median "$2")" -v m="$3" 'BEGIN {
    r = p / o; printf "%.2f s\t%.2f s\t%.1f\t%s", o, p, r, (m == "" ? "reported" : (r >= m ? "met" : "MISSED")) }')
  IFS=$'\t' read -r o p r v <<<"$cells"
  [[ $v == MISSED ]] && missed=1
  row "$1" "$o" "$p" "$r" "${3:+>= $3}" "$v"
}
ratio_row "verify $receipts receipts in one call (vs xargs -0 -P$cores -n 1 verify)" xargs 3
ratio_row "verify $receipts receipts in one call (vs a shell loop of verify)" loop ""
cells=$(awk -v o="$show_kib" -v p="$verify_kib" 'BEGIN {
  printf "%.1f MiB\t%.1f MiB\t%.2f\t%s", o / 1024, p / 1024, o / p, (o <= 64 * 1024 ? "met" : "MISSED") }')
IFS=$'\t' read -r o p r v <<<"$cells"
[[ $v == MISSED ]] && missed=1
((show_events == 100000)) || { missed=1; v="MISSED ($show_events events shown)"; }
row "show a sealed 100,000-event receipt: peak RSS (vs verify of it)" "$o" "$p" "$r" "<= 64 MiB" "$v"

print_table_and_exit "medians of $runs hyperfine runs; ratio = peer's time / ours (for memory: ours / peer's)"
