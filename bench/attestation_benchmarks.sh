#!/usr/bin/env bash
# The attestation of a large sealed receipt: `attest` writing the envelope
# and the bundle, and `verify` of each, beside `verify` of the same receipt
# as JSON (hyperfine medians, the commands of one figure in one run), their
# peak RSS against the receipt file's size, and their time on 1,000,000
# events against 100,000. Prints one table: figure, ours, peer, ratio,
# target, verdict.
#
#   bash bench/attestation_benchmarks.sh
#
# Debian 12 as root (or with sudo): installs what is missing (hyperfine,
# GNU time, jq, the build tools), builds a Release build of its own, makes its
# inputs in a temporary directory that is removed afterwards (about 3 GB of
# disk), and exits 0 when every target is met, 1 when one is missed or a
# command fails. Takes about five minutes on 2 cores.
#
# Environment:
#   BENCH_BUILD_DIR  build directory (default <repo>/build-bench)
#   BENCH_RUNS       hyperfine runs per figure (default 5)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$repo/build-bench}
runs=${BENCH_RUNS:-5}

# shellcheck source=bench/common.sh
source "$repo/bench/common.sh"

set_up_bench jq hyperfine time g++ cmake ninja-build libssl-dev

# Sealed receipts of 100,000 and 1,000,000 events of about 680 bytes each,
# their keys, and their attestations.
say "making inputs in $work"
for n in 100k 1m; do
  events=$([ $n = 1m ] && echo 1000000 || echo 100000)
  "$build/bench_receipt" --write "$work/$n.json" --sealed --key "$work/$n.key" --events "$events" --output-bytes 40
  "$vt" attest --receipt "$work/$n.json" --key "$work/$n.key" --intoto "$work/$n.intoto.jsonl" \
    --sigstore-bundle "$work/$n.sigstore.json" >/dev/null 2>"$work/err.txt" ||
    fail "vouchtrail attest: $(head -c 300 "$work/err.txt")"
  for f in "$work/$n.intoto.jsonl" "$work/$n.sigstore.json"; do
    "$vt" verify "$f" >/dev/null 2>"$work/err.txt" || fail "vouchtrail verify $f: $(head -c 300 "$work/err.txt")"
  done
  cat "$work/$n".* >/dev/null
done
receipt_bytes=$(stat -c %s "$work/1m.json")

load_before=$(cut -d' ' -f1-3 /proc/loadavg)

bench() {  # bench NAME [hyperfine options...]
  local name=$1
  shift
  say ""
  say "== $name"
  hyperfine -N --style basic --warmup 1 --runs "$runs" --export-json "$work/bench-$name.json" "$@" >&2
}
median() { jq -r --arg n "$2" '.results[] | select(.command == $n) | .median' "$work/bench-$1.json"; }
# CPU seconds (user and system, means): what the work costs, whatever else
# the machine is doing.
cpu() { jq -r --arg n "$2" '.results[] | select(.command == $n) | .user + .system' "$work/bench-$1.json"; }

attest_1m="$vt attest --receipt $(q "$work/1m.json") --key $(q "$work/1m.key") --intoto $(q "$work/out.jsonl") --sigstore-bundle $(q "$work/out.json")"
attest_100k="$vt attest --receipt $(q "$work/100k.json") --key $(q "$work/100k.key") --intoto $(q "$work/out.jsonl") --sigstore-bundle $(q "$work/out.json")"
for n in 1m 100k; do
  bench "$n" \
    -n receipt "$vt verify $(q "$work/$n.json")" \
    -n envelope "$vt verify $(q "$work/$n.intoto.jsonl")" \
    -n bundle "$vt verify $(q "$work/$n.sigstore.json")" \
    -n attest "$([ $n = 1m ] && echo "$attest_1m" || echo "$attest_100k")"
done

receipt_kib=$(peak_kib "$vt" verify "$work/1m.json")
envelope_kib=$(peak_kib "$vt" verify "$work/1m.intoto.jsonl")
bundle_kib=$(peak_kib "$vt" verify "$work/1m.sigstore.json")
attest_kib=$(peak_kib "$vt" attest --receipt "$work/1m.json" --key "$work/1m.key" --intoto "$work/out.jsonl" \
  --sigstore-bundle "$work/out.json")


# time_row FIGURE OURS: its median beside verify of the receipt as JSON (reported).
time_row() {
  local o p
  o=$(median 1m "$2")
  p=$(median 1m receipt)
  row "$1" "$(awk -v v="$o" 'BEGIN { printf "%.2f s", v }')" "$(awk -v v="$p" 'BEGIN { printf "%.2f s", v }')" \
    "$(awk -v o="$o" -v p="$p" 'BEGIN { printf "%.2f", o / p }')" "reported" "-"
}
# rss_row FIGURE KIB: peak RSS against the receipt's size, at most 3.
rss_row() {
  local cells o p r v
  cells=$(awk -v o="$2" -v b="$receipt_bytes" -v peer="$receipt_kib" 'BEGIN {
    r = o * 1024 / b; printf "%.0f MiB\t%.0f MiB (verify JSON: %.0f MiB)\t%.2f\t%s", o / 1024, b / 2^20, peer / 1024, r, (r <= 3 ? "met" : "MISSED") }')
  IFS=$'\t' read -r o p r v <<<"$cells"
  [[ $v == MISSED ]] && missed=1
  row "$1" "$o" "$p" "$r" "<= 3.0" "$v"
}
# linear_row FIGURE COMMAND: CPU time on 1,000,000 events against 100,000,
# at most 11 (ten times the events and bytes, and a little for the caches
# that a receipt of 679 MB does not fit in any more than one of 68 MB).
linear_row() {
  local cells o p r v
  cells=$(awk -v o="$(cpu 1m "$2")" -v p="$(cpu 100k "$2")" 'BEGIN {
    r = o / p; printf "%.2f s CPU\t%.2f s CPU\t%.2f\t%s", o, p, r, (r <= 11 ? "met" : "MISSED") }')
  IFS=$'\t' read -r o p r v <<<"$cells"
  [[ $v == MISSED ]] && missed=1
  row "$1" "$o" "$p" "$r" "<= 11" "$v"
}

mb=$((receipt_bytes / 1000000))
time_row "verify the envelope of a 1,000,000-event receipt, $mb MB (vs verify of the receipt)" envelope
time_row "verify the bundle of the same (vs verify of the receipt)" bundle
time_row "attest the same, envelope and bundle (vs verify of the receipt)" attest
rss_row "verify the envelope: peak RSS (vs the receipt's size)" "$envelope_kib"
rss_row "verify the bundle: peak RSS (vs the receipt's size)" "$bundle_kib"
rss_row "attest, envelope and bundle: peak RSS (vs the receipt's size)" "$attest_kib"
linear_row "verify the receipt as JSON, 1,000,000 events (vs 100,000)" receipt
linear_row "verify the envelope, 1,000,000 events (vs 100,000)" envelope
linear_row "verify the bundle, 1,000,000 events (vs 100,000)" bundle
linear_row "attest, 1,000,000 events (vs 100,000)" attest

print_table_and_exit \
  "medians of $runs hyperfine runs (CPU: means of user + system); peak RSS the largest of three runs (/usr/bin/time -f %M)" \
  "files: receipt $(stat -c %s "$work/1m.json") B, envelope $(stat -c %s "$work/1m.intoto.jsonl") B, bundle $(stat -c %s "$work/1m.sigstore.json") B"
