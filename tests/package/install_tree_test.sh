#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks the tree: every file in its place, the
# desktop entry, AppStream data and man page valid, and the program started from the unpacked
# tree finds its language file in ../share/quorvane.
# Usage: tests/package/install_tree_test.sh build-folder
set -euo pipefail

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
cd "$prefix"

id=io.github.quorvane.Quorvane
expected=(bin/quorvane share/quorvane/qvn.lng share/applications/$id.desktop
  share/icons/hicolor/scalable/apps/$id.svg share/metainfo/$id.metainfo.xml share/mime/packages/$id.xml
  share/man/man1/quorvane.1.gz share/doc/quorvane/copyright share/doc/quorvane/changelog.gz
  share/doc/quorvane/examples/quorvane-bakery.service share/doc/quorvane/examples/quorvane-bakery.timer)
# The window's module, where the build has a window.
module_dir=$(sed -n 's/^QVN_MODULE_DIR:INTERNAL=//p' "$1/CMakeCache.txt")
[ ! -f "$1/quorvane-window.so" ] || expected+=("$module_dir/quorvane-window.so")
failed=0
for file in "${expected[@]}"; do
  [ -f "$file" ] || { echo "missing: $file" >&2; failed=1; }
done
[ "$failed" = 0 ]

desktop-file-validate "share/applications/$id.desktop"
# A double click on a project opens it: the desktop entry takes the type the MIME file gives *.qvn.
mime_type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "share/mime/packages/$id.xml")
grep -q '<glob pattern="\*\.qvn"/>' "share/mime/packages/$id.xml"
grep -qx "MimeType=$mime_type;" "share/applications/$id.desktop"
xmllint --noout "share/mime/packages/$id.xml"
# The changelog names the package's version.
zcat share/doc/quorvane/changelog.gz | head -n 1 |
  grep -qx "quorvane ($(sed -n 's/^version=//p' share/quorvane/qvn.lng | tr -d '\r')) unstable; urgency=medium"
appstreamcli validate --no-net "share/metainfo/$id.metainfo.xml" >/dev/null
# -ww: every groff warning; -z: no output. Any warning fails the check.
warnings=$(zcat share/man/man1/quorvane.1.gz | groff -man -ww -z 2>&1)
[ -z "$warnings" ] || { echo "$warnings" >&2; exit 1; }
grep -q "$(sed -n 's/^version=//p' share/quorvane/qvn.lng | tr -d '\r')" <(zcat share/man/man1/quorvane.1.gz)

# An unattended run of a missing project ends with status 2 once the language file is read;
# a missing language file also ends with 2, but its text names the "Sprachdatei".
status=0
output=$(QT_QPA_PLATFORM=offscreen bin/quorvane -a /nonexistent.qvn 2>&1) || status=$?
if [ "$status" != 2 ] || grep -q Sprachdatei <<<"$output"; then
  echo "the installed program ended with status $status: $output" >&2
  exit 1
fi
echo "Installed tree complete."
