# shellcheck shell=bash
# shellcheck disable=SC2154,SC2034  # variables shared with the sourcing script
# Sourced by the benchmark scripts here: their set-up, messages, quoting,
# memory figure and the table they all end with. A script sets `repo` and
# `build` before sourcing this, and `load_before` before
# print_table_and_exit.

say() { printf '%s\n' "$*" >&2; }

# set_up_bench PACKAGE...: installs those of the Debian packages that are
# missing, builds vouchtrail and bench_receipt (Release) in $build, sets
# `vt` to the program, and makes the scratch directory `work`, removed
# when the script ends.
set_up_bench() {
  # shellcheck source=scripts/install_missing.sh
  source "$repo/scripts/install_missing.sh"
  install_missing "$@" >&2
  say "building Release in $build"
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVT_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --target vouchtrail bench_receipt -j "$(nproc)" >/dev/null
  vt=$build/vouchtrail
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

fail() {
  say "error: $*"
  exit 1
}

q() { printf '%q' "$1"; }  # quoting that hyperfine's own word splitting (-N) reads

# peak_kib COMMAND...: the largest peak RSS, in KiB, of three runs of the
# command (its own, or of its largest reaped child for a shell pipeline).
peak_kib() {
  local best=0 kib _
  for _ in 1 2 3; do
    /usr/bin/time -f %M -o "$work/rss.txt" "$@" >/dev/null 2>&1 || true
    kib=$(tail -n 1 "$work/rss.txt")
    ((kib > best)) && best=$kib
  done
  echo "$best"
}

missed=0
rows=()
# row FIGURE OURS PEER RATIO TARGET VERDICT: one line of the table.
row() { rows+=("$(printf '| %s | %s | %s | %s | %s | %s |' "$@")"); }

# print_table_and_exit NOTE...: the machine and its load, the notes, the
# table; exits 1 when a row set `missed`, else 0.
print_table_and_exit() {
  echo
  echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(uname -sr)," \
    "load average at the start $load_before, at the end $(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%s\n' "$@"
  echo
  echo "| figure | ours | peer | ratio | target | verdict |"
  echo "|---|---|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
  if ((missed)); then
    echo
    echo "a target was missed"
  fi
  exit "$missed"
}
