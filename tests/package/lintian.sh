#!/usr/bin/env bash
# package.lintian: lintian finds no error in the package (warnings are
# printed for the record).
#   lintian.sh OUT VERSION
set -uo pipefail
source "$(dirname "$0")/common.sh"
out=$1 version=$2
need_tools lintian dpkg
deb=$(the_package "$out" "$version") || exit 1

report=$(lintian --info "$deb" 2>&1)
status=$?
printf '%s\n' "$report"
grep -q '^E: ' <<<"$report" && fail "lintian reports errors"
# 1 is "tags at the level that fails"; anything else is lintian itself failing.
((status == 0 || status == 1)) || fail "lintian ended with status $status"
((failures == 0)) || exit 1
