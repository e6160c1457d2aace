# shellcheck shell=bash
# Sourced by the scripts in this folder and in bench/: install_missing
# PACKAGE... installs, with apt-get (through sudo when not root), those of
# the Debian packages not installed yet, and touches nothing when all are
# there. Another apt run may hold the lock for a while: it is waited for
# rather than failed on.
install_missing() {
  local p missing=() sudo=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
  fi
}
