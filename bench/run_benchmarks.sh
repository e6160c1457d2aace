#!/usr/bin/env bash
# Compares vouchtrail with the tools a user would script instead, each figure
# measured side by side with its peer in the same hyperfine run (medians), and
# prints one table: figure, ours, peer, ratio, target, verdict.
#
#   bash bench/run_benchmarks.sh
#
# From a fresh clone on Debian 12 as root (or with sudo): installs what is
# missing (jq hyperfine time openssl and the build tools), builds a Release
# build of its own, makes its inputs in a temporary directory that is removed
# afterwards (4 GiB of disk), and exits 0 when every target is met, 1 when one
# is missed or a command fails. Takes about ten minutes on 2 cores.
#
# Environment:
#   BENCH_BUILD_DIR   build directory (default <repo>/build-bench)
#   BENCH_RUNS_LARGE  hyperfine runs for the 1 GiB figures (default 10)
#   BENCH_RUNS_MEDIUM hyperfine runs for the 10,000-event receipt (default 10)
#   BENCH_RUNS_SMALL  hyperfine runs for the small-receipt figures (default 40)
#   BENCH_RUNS_HUGE   hyperfine runs for the 1,000,000-event receipt and the
#                     verify modes of the 500,000-event one (default 5)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$repo/build-bench}
runs_large=${BENCH_RUNS_LARGE:-10}
runs_medium=${BENCH_RUNS_MEDIUM:-10}
runs_small=${BENCH_RUNS_SMALL:-40}
runs_huge=${BENCH_RUNS_HUGE:-5}
gib=1073741824

# shellcheck source=bench/common.sh
source "$repo/bench/common.sh"

# --- tools, build and scratch directory ---------------------------------------

set_up_bench jq hyperfine time openssl valgrind strace g++ cmake ninja-build libssl-dev

# --- inputs -----------------------------------------------------------------

say "making inputs in $work"
"$vt" new --out "$work/empty.json" --actor bench --authorization bench --summary bench \
  >/dev/null 2>"$work/err.txt" || fail "vouchtrail new: $(head -c 300 "$work/err.txt")"
cp "$work/empty.json" "$work/two.json"
for step in 1 2; do
  "$vt" record --receipt "$work/two.json" --tool deploy \
    --input-json "{\"step\":$step}" --output-json '{"status":"ok"}' \
    >/dev/null 2>"$work/err.txt" || fail "vouchtrail record: $(head -c 300 "$work/err.txt")"
done
cp "$work/empty.json" "$work/smoke.json"
"$vt" run --receipt "$work/smoke.json" -- true >/dev/null 2>"$work/err.txt" ||
  fail "vouchtrail run: $(head -c 300 "$work/err.txt")"
"$build/bench_receipt" --write "$work/big.json"
"$build/bench_receipt" --write "$work/big-sealed.json" --sealed
"$vt" verify "$work/big-sealed.json" >/dev/null 2>"$work/err.txt" ||
  fail "vouchtrail verify: $(head -c 300 "$work/err.txt")"
head -c "$gib" /dev/urandom >"$work/blob.bin"
cat "$work/blob.bin" >/dev/null  # into the page cache
# Four artifacts of 256 MiB: the blob cut in four.
quarters=()
for i in 0 1 2 3; do
  dd if="$work/blob.bin" of="$work/part$i.bin" bs=1M skip=$((i * 256)) count=256 status=none
  quarters+=("$work/part$i.bin")
done
cat "${quarters[@]}" >/dev/null
quarter_args=""
for f in "${quarters[@]}"; do quarter_args+=" --artifact $(q "$f")"; done
# Receipts of 100,000 and 1,000,000 events of about 680 bytes each (679 MB
# for the larger), sealed.
"$build/bench_receipt" --write "$work/100k.json" --sealed --events 100000 --output-bytes 40
"$build/bench_receipt" --write "$work/1m.json" --sealed --events 1000000 --output-bytes 40
cat "$work/100k.json" "$work/1m.json" >/dev/null
huge_bytes=$(stat -c %s "$work/1m.json")
# A sealed receipt of 500,000 events of about 900 bytes each (453 MB), its
# page, and the key it was sealed with (the stored form ends with the proof),
# for verify in each mode.
"$build/bench_receipt" --write "$work/500k.json" --sealed --events 500000 --output-bytes 230
"$vt" render --receipt "$work/500k.json" --html "$work/500k.html" >/dev/null 2>"$work/err.txt" ||
  fail "vouchtrail render: $(head -c 300 "$work/err.txt")"
pinned_key=$(tail -c 1000 "$work/500k.json" | sed -n 's/.*"public_key": "\([^"]*\)".*/\1/p')
[[ -n $pinned_key ]] || fail "no public key at the end of 500k.json"
cat "$work/500k.json" "$work/500k.html" >/dev/null
modes_bytes=$(stat -c %s "$work/500k.json")
page_bytes=$(stat -c %s "$work/500k.html")

# --- measuring --------------------------------------------------------------

# Other work on the machine skews every figure here; the table shows the load.
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# bench NAME RUNS [hyperfine options...]: one hyperfine run, no shell between
# hyperfine and the commands, results in $work/NAME.json.
bench() {
  local name=$1 runs=$2
  shift 2
  say ""
  say "== $name"
  hyperfine -N --style basic --warmup 1 --runs "$runs" --export-json "$work/$name.json" "$@" >&2
}

# median NAME COMMAND_NAME: median seconds of one command of a run.
median() {
  jq -r --arg n "$2" '.results[] | select(.command == $n) | .median' "$work/$1.json"
}


bench artifact "$runs_large" \
  --prepare "cp $(q "$work/empty.json") $(q "$work/r1.json")" \
  -n record "$vt record --receipt $(q "$work/r1.json") --tool build --artifact $(q "$work/blob.bin")" \
  -n openssl "openssl dgst -sha256 $(q "$work/blob.bin")" \
  -n sha256sum "sha256sum $(q "$work/blob.bin")"

bench pipe "$runs_large" \
  --prepare "cp $(q "$work/empty.json") $(q "$work/r2.json")" \
  -n run "$vt run --receipt $(q "$work/r2.json") -- head -c $gib /dev/zero" \
  -n pipe "sh -c 'head -c $gib /dev/zero | cat > /dev/null'"
cp "$work/empty.json" "$work/r2.json"
run_kib=$(peak_kib "$vt" run --receipt "$work/r2.json" -- head -c "$gib" /dev/zero)
pipe_kib=$(peak_kib sh -c "head -c $gib /dev/zero | cat > /dev/null")

bench large "$runs_medium" \
  --prepare "cp $(q "$work/big.json") $(q "$work/r3.json")" \
  -n record "$vt record --receipt $(q "$work/r3.json") --tool deploy --input-json $(q '{"step":1}') --output-json $(q '{"status":"ok"}')" \
  -n verify "$vt verify $(q "$work/big-sealed.json")" \
  -n jq "jq . $(q "$work/r3.json")"

bench small "$runs_small" \
  --prepare "cp $(q "$work/two.json") $(q "$work/r4.json")" \
  -n record "$vt record --receipt $(q "$work/r4.json") --tool deploy --input-json $(q '{"step":3}')" \
  -n openssl "openssl dgst -sha256 $(q "$work/r4.json")" \
  -n run "$vt run --receipt $(q "$work/r4.json") -- true" \
  -n true "true"

bench huge "$runs_huge" \
  -n verify "$vt verify $(q "$work/1m.json")" \
  -n openssl "openssl dgst -sha256 $(q "$work/1m.json")"
bench tenth "$runs_medium" \
  -n verify "$vt verify $(q "$work/100k.json")"
verify_kib=$(peak_kib "$vt" verify "$work/1m.json")

bench modes "$runs_huge" \
  -n verify "$vt verify $(q "$work/500k.json")" \
  -n pinned "$vt verify $(q "$work/500k.json") --expect-key $(q "$pinned_key")" \
  -n page "$vt verify $(q "$work/500k.html")" \
  -n pinned-page "$vt verify $(q "$work/500k.html") --expect-key $(q "$pinned_key")"
modes_kib=$(peak_kib "$vt" verify "$work/500k.json")
pinned_kib=$(peak_kib "$vt" verify "$work/500k.json" --expect-key "$pinned_key")
page_kib=$(peak_kib "$vt" verify "$work/500k.html")
pinned_page_kib=$(peak_kib "$vt" verify "$work/500k.html" --expect-key "$pinned_key")

bench artifacts "$runs_medium" \
  --prepare "cp $(q "$work/empty.json") $(q "$work/r5.json")" \
  -n record "$vt record --receipt $(q "$work/r5.json") --tool build$quarter_args" \
  -n run "$vt run --receipt $(q "$work/r5.json")$quarter_args -- true" \
  -n openssl "openssl dgst -sha256 ${quarter_args// --artifact / }"

# Instructions of a small record and of openssl on the same receipt, under
# callgrind (the machine's load does not enter into them).
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
}
cp "$work/two.json" "$work/r4.json"
record_ir=$(instructions "$vt" record --receipt "$work/r4.json" --tool deploy --input-json '{"step":3}')
cp "$work/two.json" "$work/r4.json"
openssl_ir=$(instructions openssl dgst -sha256 "$work/r4.json")
# What the two fsyncs of replacing the receipt took in one small record.
cp "$work/two.json" "$work/r4.json"
fsync_ms=$(strace -f -T -e trace=fsync,fdatasync "$vt" record --receipt "$work/r4.json" --tool deploy \
  --input-json '{"step":3}' 2>&1 >/dev/null | sed -n 's/.*<\([0-9.]*\)>$/\1/p' |
  awk '{ s += $1 } END { printf "%.2f", s * 1000 }')

# --- table ------------------------------------------------------------------

# throughput FIGURE RUN OURS PEER BYTES: ratio of throughputs, at least 0.95 or 0.80.
throughput() {
  local figure=$1 run=$2 ours peer bytes=$5 min=$6
  ours=$(median "$run" "$3")
  peer=$(median "$run" "$4")
  local cells
  cells=$(awk -v o="$ours" -v p="$peer" -v b="$bytes" -v m="$min" 'BEGIN {
    r = p / o
    printf "%.2f GiB/s\t%.2f GiB/s\t%.2f\t%s", b / o / 2^30, b / p / 2^30, r, (m == "" ? "" : (r >= m ? "met" : "MISSED"))
  }')
  IFS=$'\t' read -r o p r v <<<"$cells"
  [[ $v == MISSED ]] && missed=1
  row "$figure" "$o" "$p" "$r" "${min:+>= $min}" "${v:--}"
}

# time_ratio FIGURE RUN OURS PEER MAX: ratio of median times, at most MAX
# (empty MAX: reported only, with our overhead in milliseconds).
time_ratio() {
  local figure=$1 run=$2 ours peer max=$5
  ours=$(median "$run" "$3")
  peer=$(median "$run" "$4")
  local cells
  cells=$(awk -v o="$ours" -v p="$peer" -v m="$max" 'BEGIN {
    r = o / p
    printf "%.1f ms\t%.1f ms\t%.2f\t%s", o * 1000, p * 1000, r,
      (m == "" ? sprintf("overhead %+.1f ms", (o - p) * 1000) : (r <= m ? "met" : "MISSED"))
  }')
  IFS=$'\t' read -r o p r v <<<"$cells"
  [[ $v == MISSED ]] && missed=1
  local target="reported"
  [[ -n $max ]] && target="<= $max"
  row "$figure" "$o" "$p" "$r" "$target" "$v"
}

throughput "record --artifact, 1 GiB file (vs openssl dgst -sha256)" artifact record openssl "$gib" 0.95
throughput "record --artifact, 1 GiB file (vs sha256sum)" artifact record sha256sum "$gib" ""
throughput "run, 1 GiB on stdout (vs the same command piped to cat)" pipe run pipe "$gib" 0.80
rss_cells=$(awk -v o="$run_kib" -v p="$pipe_kib" 'BEGIN {
  printf "%.1f MiB\t%.1f MiB\t%.2f\t%s", o / 1024, p / 1024, o / p, (o <= 16 * 1024 ? "met" : "MISSED") }')
IFS=$'\t' read -r o p r v <<<"$rss_cells"
[[ $v == MISSED ]] && missed=1
row "run, 1 GiB on stdout: peak RSS (vs the pipe's largest process)" "$o" "$p" "$r" "<= 16 MiB" "$v"
time_ratio "record on a 10,000-event receipt (vs jq .)" large record jq 1.0
time_ratio "verify a sealed 10,000-event receipt (vs jq .)" large verify jq 1.0
# Its wall time is reported beside its two fsyncs, which make the
# difference to openssl and stay: the target is on instructions below.
time_ratio "record on a 2-event receipt (vs openssl dgst -sha256)" small record openssl ""
time_ratio "run -- true on a 2-event receipt (vs true)" small run true ""
ir_cells=$(awk -v o="$record_ir" -v p="$openssl_ir" 'BEGIN {
  r = o / p; printf "%.1f M\t%.1f M\t%.2f\t%s", o / 1e6, p / 1e6, r, (r <= 1.0 ? "met" : "MISSED") }')
IFS=$'\t' read -r o p r v <<<"$ir_cells"
[[ $v == MISSED ]] && missed=1
row "record on a 2-event receipt: instructions under callgrind (vs openssl dgst -sha256)" "$o" "$p" "$r" "<= 1.0" "$v"
small_gap=$(awk -v o="$(median small record)" -v p="$(median small openssl)" 'BEGIN { printf "%+.1f", (o - p) * 1000 }')
row "record on a 2-event receipt: its two fsyncs (strace -T, one run)" "$fsync_ms ms" "" "" "reported" "of the $small_gap ms to openssl"
time_ratio "verify a sealed 1,000,000-event receipt, $((huge_bytes / 1000000)) MB (vs openssl dgst -sha256)" huge verify openssl 8.0
rss_cells=$(awk -v o="$verify_kib" -v b="$huge_bytes" 'BEGIN {
  r = o * 1024 / b; printf "%.0f MiB\t%.0f MiB\t%.2f\t%s", o / 1024, b / 2^20, r, (r <= 1.5 ? "met" : "MISSED") }')
IFS=$'\t' read -r o p r v <<<"$rss_cells"
[[ $v == MISSED ]] && missed=1
row "verify a sealed 1,000,000-event receipt: peak RSS (vs the file's size)" "$o" "$p" "$r" "<= 1.5" "$v"
lin_cells=$(awk -v o="$(median huge verify)" -v p="$(median tenth verify)" 'BEGIN {
  r = o / p; printf "%.2f s\t%.2f s\t%.2f\t%s", o, p, r, (r <= 11 ? "met" : "MISSED") }')
IFS=$'\t' read -r o p r v <<<"$lin_cells"
[[ $v == MISSED ]] && missed=1
row "verify 1,000,000 events (vs 100,000 events)" "$o" "$p" "$r" "<= 11" "$v"
# peak_row FIGURE KIB: a peak RSS, at most 64 MiB.
peak_row() {
  local cells
  cells=$(awk -v o="$2" 'BEGIN { printf "%.0f MiB\t%s", o / 1024, (o <= 64 * 1024 ? "met" : "MISSED") }')
  IFS=$'\t' read -r o v <<<"$cells"
  [[ $v == MISSED ]] && missed=1
  row "$1" "$o" "" "" "<= 64 MiB" "$v"
}
modes_mb=$((modes_bytes / 1000000))
page_mb=$((page_bytes / 1000000))
peak_row "verify a sealed 500,000-event receipt, $modes_mb MB: peak RSS" "$modes_kib"
time_ratio "verify --expect-key, the same receipt (vs verify)" modes pinned verify 1.5
peak_row "verify --expect-key, the same receipt: peak RSS" "$pinned_kib"
time_ratio "verify its page, $page_mb MB (vs verify of the receipt)" modes page verify 1.5
peak_row "verify its page: peak RSS" "$page_kib"
time_ratio "verify --expect-key its page (vs verify of the receipt)" modes pinned-page verify 1.5
peak_row "verify --expect-key its page: peak RSS" "$pinned_page_kib"
throughput "record --artifact x4, 256 MiB each (vs openssl dgst -sha256 of the four)" artifacts record openssl "$gib" 1.7
throughput "run --artifact x4 -- true, 256 MiB each (vs openssl dgst -sha256 of the four)" artifacts run openssl "$gib" 1.7

print_table_and_exit "medians of hyperfine runs; throughput ratio = ours / peer's throughput, time ratio = ours / peer's time"
