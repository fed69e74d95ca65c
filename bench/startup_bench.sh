#!/usr/bin/env bash
# Start-up of a dry run (`quorvane -n -a`) on a one-file project, beside /bin/true and beside the
# build without the window. Usage: bench/startup_bench.sh [program...] (default: build/quorvane
# and build-nogui/quorvane). Needs hyperfine (Debian package hyperfine).
set -euo pipefail
cd "$(dirname "$0")/.."
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(build/quorvane build-nogui/quorvane)

site=$(mktemp -d)
trap 'rm -rf "$site"' EXIT
mkdir "$site/site"
echo '<h1>Hello</h1>' >"$site/site/index.html"
printf '[general]\r\nserver=127.0.0.1:9\r\nuser=u\r\npassword=p\r\nlocal=%s/site/\r\nremote=\r\ncount=-1\r\ntolowercase=0\r\n[files]\r\n' \
  "$site" >"$site/site.qvn"

commands=("/bin/true")
for program in "${programs[@]}"; do
  "$program" -n -a "$site/site.qvn" >/dev/null # the plan, once, before any timing
  commands+=("$program -n -a $site/site.qvn")
done
# As under cron: no display, so no window is even considered.
env -u DISPLAY -u WAYLAND_DISPLAY hyperfine --shell=none --warmup 20 --runs 300 --style none \
  --export-markdown "$site/figures.md" "${commands[@]}" >/dev/null
sed "s|$site/||g" "$site/figures.md"
