#!/usr/bin/env bash
# Formats the generated manual page with groff's warnings all on and with
# man's own check (the one lintian runs); either printing anything fails.
# Usage: man_page_test.sh MAN_PAGE
set -uo pipefail
page=$1
failed=0

warnings=$(groff -ww -man -z "$page" 2>&1)
if [[ -n $warnings ]]; then
  echo "FAIL: groff -ww -man -z $page:"
  echo "$warnings"
  failed=1
fi
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
if [[ -n $warnings ]]; then
  echo "FAIL: man --warnings -l $page:"
  echo "$warnings"
  failed=1
fi
# Every section the page promises, in its rendered text.
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)
for section in NAME SYNOPSIS DESCRIPTION COMMANDS "EXIT STATUS" FILES ENVIRONMENT SECURITY EXAMPLES; do
  grep -qx "$section" <<<"$text" || { echo "FAIL: no $section section"; failed=1; }
done
if (( failed )); then exit 1; fi
echo "manual page: 1 passed, 0 failed"
