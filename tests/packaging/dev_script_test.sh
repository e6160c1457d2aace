#!/usr/bin/env bash
# scripts/dev.sh installs into /usr/local; run by someone who cannot, it
# must say so at once instead of failing after minutes of building.
# Usage: dev_script_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$source_dir/scripts" "$work/"
chmod -R a+rX "$work"

as_other_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  else
    "$@"
  fi
}

for mode in demo test; do
  status=0
  err=$(cd "$work" && as_other_user bash scripts/dev.sh "$mode" 2>&1 >/dev/null) || status=$?
  if [ "$status" -eq 0 ]; then
    echo "dev.sh $mode succeeded without root" >&2
    exit 1
  fi
  case $err in
    *"needs root"*"Elsewhere, or without root"*) ;;
    *) echo "dev.sh $mode said: $err" >&2; exit 1 ;;
  esac
  # Nothing was built.
  if [ -e "$work/build" ]; then
    echo "dev.sh $mode started a build" >&2
    exit 1
  fi
done
echo "dev.sh refuses to start without root"
