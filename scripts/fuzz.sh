#!/usr/bin/env bash
# Runs every libFuzzer harness under fuzz/ for a while, one after another:
#   bash scripts/fuzz.sh [seconds]   each harness for that long (default 300)
# The test command runs it for 30 seconds each. Inputs found on the way go to
# build-fuzz/corpus/<harness>; the checked-in seeds in fuzz/corpus are only
# read. A crash, a leak, a time-out or a broken property fails the run and
# leaves the input in build-fuzz/artifacts/, named in the output.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-300}
packages=(clang-14 libclang-rt-14-dev cmake ninja-build libssl-dev libcurl4-openssl-dev)

# shellcheck source=scripts/install_missing.sh
source scripts/install_missing.sh
install_missing "${packages[@]}"

# Its own build directory: the harnesses need clang, the main build uses g++.
# -O1 with line tables keeps the build short and the stack traces readable.
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DVT_FUZZ=ON -DVT_WERROR=ON \
  -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Fuzz -DCMAKE_CXX_FLAGS_FUZZ="-O1 -gline-tables-only" >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzzers

harnesses=(receipt json_argument keys command_line rfc3339 timestamp)
declare -A dictionary=([receipt]=json [json_argument]=json [command_line]=command_line [rfc3339]=rfc3339)

mkdir -p build-fuzz/artifacts
failed=()
for h in "${harnesses[@]}"; do
  corpus=build-fuzz/corpus/$h
  mkdir -p "$corpus"
  args=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
        -artifact_prefix="build-fuzz/artifacts/$h-")
  if [ -n "${dictionary[$h]:-}" ]; then args+=(-dict="fuzz/${dictionary[$h]}.dict"); fi
  echo "== fuzz_$h for ${seconds}s"
  log=build-fuzz/fuzz_$h.log
  if ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
       "./build-fuzz/fuzz/fuzz_$h" "${args[@]}" "$corpus" "fuzz/corpus/$h" >"$log" 2>&1; then
    grep -E '^#[0-9]+ +DONE|^stat::(number_of_executed_units|average_exec_per_sec)' "$log" || true
  else
    # The finding's report, its stack and the file libFuzzer wrote.
    tail -n 60 "$log"
    artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
    echo "FUZZ FAILURE in fuzz_$h; input: ${artifact:-none written} (log: $log)"
    failed+=("fuzz_$h")
  fi
done

# The closing count, in the form test reports end with.
echo "fuzzing: $(( ${#harnesses[@]} - ${#failed[@]} )) passed, ${#failed[@]} failed"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]}"
  exit 1
fi
