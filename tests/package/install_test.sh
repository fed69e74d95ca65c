#!/usr/bin/env bash
# Installs the Debian package into a fresh minimal bookworm and starts the program there: proof
# that the package's dependencies are complete. Needs root and the network. The minimal system
# is made once by debootstrap from this machine's apt mirror and kept in $QVN_TEST_ROOT_CACHE;
# every run installs into a copy of it.
# Usage: tests/package/install_test.sh [package.deb]   (without one, scripts/package builds it)
set -euo pipefail
cd "$(dirname "$0")/../.."
[ "$(id -u)" = 0 ] || { echo "The package install test needs root (debootstrap, chroot)." >&2; exit 1; }

seconds() { echo "$((SECONDS - $1)) s"; }
start=$SECONDS

deb=$(realpath "${1:-$(scripts/package | tail -n 1)}")
echo "package: $deb ($(seconds "$start"))"
# Debian's own checks of the package first: not one error or warning.
if ! findings=$(lintian --fail-on error,warning "$deb" 2>&1); then
  echo "$findings" | grep -v "running with root privileges" >&2
  echo "lintian finds the above in the package" >&2
  exit 1
fi
echo "lintian: no errors or warnings ($(seconds "$start"))"

# The first archive this machine's apt uses (deb822 .sources first, then one-line lists).
mirror() {
  local uri
  uri=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  [ -n "$uri" ] || uri=$(awk '$1 == "deb" && $2 !~ /^\[/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
  echo "${uri:-http://deb.debian.org/debian}"
}

cache=${QVN_TEST_ROOT_CACHE:-/var/cache/quorvane-test/bookworm}
if [ ! -e "$cache/.complete" ]; then
  step=$SECONDS
  rm -rf "$cache"
  mkdir -p "$(dirname "$cache")"
  debootstrap --variant=minbase bookworm "$cache" "${QVN_DEBIAN_MIRROR:-$(mirror)}" >/dev/null
  touch "$cache/.complete"
  echo "minimal bookworm made in $cache ($(seconds "$step"))"
fi

work=$(mktemp -d)
root=$work/root
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp -a "$cache" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
cp "$deb" "$root/tmp/"

step=$SECONDS
export DEBIAN_FRONTEND=noninteractive
chroot "$root" apt-get update -qq
# The chroot lacks /dev/pts and an init system; apt says so on every run, so its words show only on failure.
chroot "$root" apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; exit 1; }
echo "installed with its dependencies ($(seconds "$step"))"

# The program must link and start: --version answers without a display...
version=$(chroot "$root" quorvane --version)
echo "$version"
[ "$version" = "quorvane $(dpkg-deb -f "$deb" Version)" ] || { echo "FAILED: quorvane --version" >&2; exit 1; }
# ...and a run must find its language file (whose faults name the "Sprachdatei").
status=0
output=$(chroot "$root" env QT_QPA_PLATFORM=offscreen quorvane -a /nonexistent.qvn 2>&1) || status=$?
echo "$output"
if [ "$status" != 2 ] || grep -q Sprachdatei <<<"$output"; then
  echo "FAILED: quorvane -a ended with status $status" >&2
  exit 1
fi

echo "Package install test passed ($(seconds "$start") in all)."
