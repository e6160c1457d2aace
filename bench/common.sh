# shellcheck shell=bash
# shellcheck disable=SC2154  # work and load_before are the sourcing script's
# Sourced by the benchmark scripts here: their messages, quoting, memory
# figure and the table they all end with. A script sets `work` (its
# scratch directory) before peak_kib, and `load_before` before
# print_table_and_exit.

say() { printf '%s\n' "$*" >&2; }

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
