#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own, made in
# WORK_DIR and removed afterwards, with one Wine server for the run. The
# program finds WORK_DIR's Linux name in ZOKA_UNIX_WORK: it sees the folder
# as Z:, and the Linux programs it starts see it as it is.
#
#   run_in_wine.sh WORK_DIR PROGRAM [ARGUMENT...]
#
# Exits with 77 (the test counts as skipped) when Wine is not installed.
set -euo pipefail
work=$1
shift
for tool in wine wineserver; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: the Windows sound tests need Wine ($tool is missing)"
    exit 77
  fi
done
mkdir -p "$work"
work=$(cd "$work" && pwd)
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
export ZOKA_UNIX_WORK=$work
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
wineserver -p
wine wineboot --init </dev/null >/dev/null 2>&1
status=0
wine "$@" || status=$?
exit "$status"
