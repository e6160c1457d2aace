#!/usr/bin/env bash
# Peak memory of running a command that writes 1 GiB to stdout, against the
# baseline of running `true`. Only the first 64 KiB of each stream is kept, so
# both figures should lie within a few MiB of each other.
#
# Usage: bench/bench_run_memory.sh [BUILD_DIR]   (default: <repo>/build)
# Builds the targets bench_process and vouchtrail there, with the benchmark
# programs switched on (VT_BUILD_BENCH); a new BUILD_DIR is a Release build.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
gib=1073741824

if [[ ! -x /usr/bin/time ]]; then
  echo "installing GNU time" >&2
  apt-get install -y time >/dev/null
fi

if [[ -f $build/CMakeCache.txt ]]; then
  cmake "$build" -DVT_BUILD_BENCH=ON >/dev/null
else
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVT_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target vouchtrail bench_process -j "$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# peak_mib LABEL COMMAND...: runs the command under /usr/bin/time -v with its
# output discarded and prints the peak RSS. The figure covers the measured
# process and its reaped children (the largest of them), here `head`, which
# stays small. Returns the command's exit status.
peak_mib() {
  local label=$1
  shift
  local status=0
  /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/out.txt" 2>"$work/err.txt" || status=$?
  local kib
  kib=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/time.txt")
  if [[ -z $kib ]]; then
    echo "  $label: no measurement (exit $status)"
    return 1
  fi
  printf '  %-40s %8.1f MiB  (exit %d)\n' "$label" "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')" "$status"
  return "$status"
}

echo "run_process driver ($build/bench_process):"
if [[ -x $build/bench_process ]]; then
  peak_mib "baseline: true" "$build/bench_process" true || true
  peak_mib "head -c $gib /dev/zero" "$build/bench_process" || true
  echo "  driver says: $(cat "$work/out.txt")"
else
  echo "  not built; run: cmake $build -DVT_BUILD_BENCH=ON && ninja -C $build bench_process"
fi

echo "vouchtrail run ($build/vouchtrail):"
vt=$build/vouchtrail
receipt=$work/bench.receipt.json
if [[ ! -x $vt ]]; then
  echo "  not built; run: ninja -C $build vouchtrail"
elif ! "$vt" new --out "$receipt" --actor bench --authorization bench --summary bench \
    >/dev/null 2>"$work/new_err.txt"; then
  echo "  skipped: 'vouchtrail new' failed: $(head -c 300 "$work/new_err.txt")"
elif ! "$vt" run --receipt "$receipt" -- true >/dev/null 2>"$work/err.txt" \
    || ! grep -q '^\[vouchtrail\] recorded event ' "$work/err.txt"; then
  echo "  skipped: 'vouchtrail run' does not work yet: $(head -c 300 "$work/err.txt")"
else
  peak_mib "baseline: run -- true" "$vt" run --receipt "$receipt" -- true || true
  peak_mib "run -- head -c $gib /dev/zero" \
    "$vt" run --receipt "$receipt" -- head -c "$gib" /dev/zero || true
  echo "  log line: $(grep '^\[vouchtrail\] recorded event ' "$work/err.txt" || echo none)"
fi
