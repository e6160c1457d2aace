#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR and checks that the program, the
# manual page, the completions and the documents land where the install
# rules say, and that the installed program runs on its own.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
stage=$(mktemp -d)
# cmake --install records what it wrote in the build folder, where the
# uninstall line of the README reads it: keep the record of a real install.
manifest=$build/install_manifest.txt
if [[ -f $manifest ]]; then cp -p "$manifest" "$stage.manifest"; fi
restore() {
  if [[ -f $stage.manifest ]]; then mv -f "$stage.manifest" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$stage"
}
trap restore EXIT

DESTDIR=$stage cmake --install "$build" --prefix /usr/local >/dev/null
root=$stage/usr/local

failed=0
fail() { echo "FAIL: $*"; failed=1; }

for file in \
  bin/vouchtrail \
  share/man/man1/vouchtrail.1.gz \
  share/bash-completion/completions/vouchtrail \
  share/zsh/vendor-completions/_vouchtrail \
  share/fish/vendor_completions.d/vouchtrail.fish \
  share/doc/vouchtrail/README.md \
  share/doc/vouchtrail/format.md \
  share/doc/vouchtrail/security.md \
  share/doc/vouchtrail/LICENSE \
  share/doc/vouchtrail/CHANGELOG.md \
  share/doc/vouchtrail/examples/ci-receipt.sh \
  share/doc/vouchtrail/examples/github-actions.yml; do
  [[ -f $root/$file ]] || fail "$file is not installed"
done
[[ -x $root/bin/vouchtrail ]] || fail "bin/vouchtrail is not executable"
# Nothing but the prefix is written.
unexpected=$(cd "$stage" && find . -mindepth 1 -maxdepth 2 ! -path ./usr ! -path ./usr/local)
[[ -z $unexpected ]] || fail "installed outside the prefix: $unexpected"
gzip -t "$root/share/man/man1/vouchtrail.1.gz" || fail "the manual page is not valid gzip"

# The installed program runs from its new place: version, then a demo whose
# printed verify command reports the receipt valid.
version=$("$root/bin/vouchtrail" --version) || fail "--version failed"
[[ $version == "vouchtrail 0.1.0" ]] || fail "--version printed '$version'"
demo_dir=$stage/tmp
mkdir "$demo_dir"
demo=$(TMPDIR=$demo_dir "$root/bin/vouchtrail" demo) || fail "demo failed"
verify_line=$(grep '^Verify: vouchtrail verify ' <<<"$demo") || fail "demo printed no verify line"
read -ra verify_words <<<"${verify_line#Verify: vouchtrail }"
report=$("$root/bin/vouchtrail" "${verify_words[@]}") || fail "the demo's verify command failed"
[[ $report == '{"valid":true,'* ]] || fail "the demo's receipt did not verify: $report"

if (( failed )); then exit 1; fi
echo "install into DESTDIR: 1 passed, 0 failed"
