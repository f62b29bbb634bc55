#!/usr/bin/env bash
# package.validate: the desktop file and the AppStream metainfo that the
# package installs pass desktop-file-validate and appstreamcli validate
# (offline) with no error and no warning.
#   validate.sh OUT VERSION
set -uo pipefail
source "$(dirname "$0")/common.sh"
out=$1 version=$2
need_tools desktop-file-validate appstreamcli dpkg
the_package "$out" "$version" >/dev/null || exit 1
root="$out/root"
id=com.enterpriseforever.zoka

desktop=$(desktop-file-validate "$root/usr/share/applications/$id.desktop" 2>&1)
status=$?
printf '%s\n' "$desktop"
# Hints are advice; errors and warnings fail.
((status == 0)) || fail "desktop-file-validate ended with status $status"
grep -qE ': (error|warning): ' <<<"$desktop" && fail "desktop-file-validate reports errors or warnings"

appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$id.metainfo.xml"
status=$?
((status == 0)) || fail "appstreamcli validate ended with status $status"

((failures == 0)) || exit 1
