#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  libssl-dev libzip-dev libsqlite3-dev libacl1-dev acl
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format lld
  fonts-dejavu-core fontconfig
  desktop-file-utils shared-mime-info xvfb libxcb1-dev libfontconfig-dev
  openbox xdotool x11-utils
  zip unzip time sqlite3 python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another install holding the package manager's lock is waited for, up to APT_LOCK_WAIT seconds (default 15
# minutes), instead of failing at once: dpkg's lock through apt's own timeout, the package lists' lock by
# trying again while apt reports the lock as held. Any other failure ends the script at once.
lock_wait=${APT_LOCK_WAIT:-900}
apt_get() {
  local deadline=$((SECONDS + lock_wait)) log rc
  log=$(mktemp)
  while true; do
    rc=0
    "${sudo_cmd[@]}" apt-get -o "DPkg::Lock::Timeout=$lock_wait" "$@" 2>"$log" || rc=$?
    cat "$log" >&2
    if [ "$rc" -eq 0 ]; then
      rm -f "$log"
      return 0
    fi
    if ! grep -qiE 'could not get lock|unable to (acquire|lock)' "$log"; then
      rm -f "$log"
      return "$rc"
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "the package manager's lock is still held by another install after ${lock_wait} s; giving up" >&2
      rm -f "$log"
      return "$rc"
    fi
    echo "waiting for the package manager's lock (another install holds it; up to $((deadline - SECONDS)) s more)" >&2
    sleep 5
  done
}
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
