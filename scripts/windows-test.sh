#!/usr/bin/env bash
# Builds zoka-tape.exe, the deck zoka.exe and their tests for 64-bit Windows
# (the preset "windows": Debian's mingw-w64 cross compiler), runs the tests
# under Wine, then runs zoka-tape.exe's commands under Wine on the test
# inputs beside the Linux build's zoka-tape and compares what they write:
# every file byte for byte, the exit statuses, and standard output and
# error line for line. Last it builds the installer and the zip and tries
# them under Wine (tests/windows/installer_test.sh), and the installed deck
# with its sound (tests/windows/deck_test.sh).
#
#   bash scripts/windows-test.sh [LINUX_BUILD] [WINDOWS_BUILD]
#
# LINUX_BUILD (default build) must hold a built cli/zoka-tape; WINDOWS_BUILD
# defaults to build-windows. Wine runs headless in a prefix of its own that
# is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux_build=$(realpath "${1:-build}")
windows_build=${2:-build-windows}
jobs=$(nproc)
started=$SECONDS

linux_tool=$linux_build/cli/zoka-tape
[[ -x $linux_tool ]] || { echo "no Linux zoka-tape in $linux_build" >&2; exit 1; }

echo "== Build for Windows (mingw-w64)"
cmake --preset windows -B "$windows_build" >/dev/null
cmake --build "$windows_build" -j"$jobs"
windows_tool=$(realpath "$windows_build/cli/zoka-tape.exe")
echo "zoka-tape.exe: $(stat -c %s "$windows_tool") bytes"
# Only DLLs of Windows itself: no C++, gcc or thread runtime beside the .exe.
source scripts/windows-imports.sh
check_windows_imports "$windows_tool"

work=$(mktemp -d)
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
echo "== Wine: $(wine --version)"
mkdir -p "$WINEPREFIX"
# One server for every run below, so each .exe starts in a fraction of a
# second. Wine's own background programs start with the prefix, here, so
# that none of them holds on to the output of a test.
wineserver -p
wine wineboot --init </dev/null >/dev/null 2>&1

echo "== Core tests under Wine"
# Wine now and then fails to start a test's process at all (the test then
# "fails" in a hundredth of a second, before it runs): a test that fails is
# run once more, and fails only if it fails again.
ctest --test-dir "$windows_build" --output-on-failure -j"$jobs" --repeat until-pass:2

echo "== zoka-tape.exe against zoka-tape"
problems=0
fail() {
  echo "FAIL: $*" >&2
  problems=$((problems + 1))
}
linux_dir=$work/linux
windows_dir=$work/windows
for dir in "$linux_dir" "$windows_dir"; do
  mkdir -p "$dir"
  cp -r tests/golden/inputs/. "$dir"/
  # Files whose names have accented letters, to build into a tape.
  printf 'Egy\r\nkett\xc5\x91\n\x1a\x00h\xc3\xa1rom' >"$dir/t$(printf '\xc3\xbck\xc3\xb6r') $(printf '\xe2\x82\xac').txt"
done
windows_prefix="Z:${windows_dir//\//\\}"

# One command in each folder: the same exit status, the same lines on
# standard output and error (the folder's own name aside), the same files.
compare() {
  local label=$1
  shift
  local linux_status=0 windows_status=0 problems_before=$problems
  (cd "$linux_dir" && "$linux_tool" "$@" >"$work/linux.out" 2>"$work/linux.err") || linux_status=$?
  (cd "$windows_dir" && wine "$windows_tool" "$@" >"$work/windows.out" 2>"$work/windows.err") || windows_status=$?
  [[ $linux_status == "$windows_status" ]] || fail "$label: exit status $windows_status on Windows, $linux_status on Linux"
  for stream in out err; do
    sed "s|$linux_dir|\$WORK|g" "$work/linux.$stream" >"$work/linux.$stream.seen"
    # The folder as Windows names it, its separators as on Linux.
    prefix=$windows_prefix awk '{
          prefix = ENVIRON["prefix"]
          at = index($0, prefix)
          if (at > 0) {
            rest = substr($0, at + length(prefix)); gsub(/\\/, "/", rest)
            $0 = substr($0, 1, at - 1) "$WORK" rest
          }
          print
        }' "$work/windows.$stream" >"$work/windows.$stream.seen"
    cmp -s "$work/linux.$stream.seen" "$work/windows.$stream.seen" ||
      fail "$label: standard $stream differs: $(diff "$work/linux.$stream.seen" "$work/windows.$stream.seen" | head -5)"
  done
  diff -r "$linux_dir" "$windows_dir" >"$work/tree.diff" 2>&1 ||
    fail "$label: files differ: $(head -5 "$work/tree.diff")"
  ((problems > problems_before)) || echo "ok   $label (exit status $linux_status)"
}

accented_tape=$(printf 'J\xc3\xa1t\xc3\xa9k \xc5\x91sz.tap')
accented_file=$(printf 't\xc3\xbck\xc3\xb6r \xe2\x82\xac.txt')
compare "info" info hello.tap
compare "info, files" info files.tap
compare "info, not a tape" info text.tap
compare "encode, normal" encode hello.tap hello.wav
compare "encode, half" encode --speed half files.tap files-half.wav
compare "encode, max" encode --speed max files.tap files-max.wav
compare "decode" decode hello.wav decoded.tap
compare "decode, 48 kHz refused" decode silence-48k.wav refused.tap
compare "build" build built.tap hello.txt data.bin empty.dat
compare "build, missing file" build never.tap hello.txt missing.txt
compare "extract" extract files.tap
compare "extract into a folder" extract built.tap out/nested
compare "verify" verify files.tap
compare "verify, bad CRC" verify bad-crc.tap
compare "verify, truncated" verify truncated.tap
compare "recover" recover files-half.wav recovered.tap
compare "recover, plot" recover --plot plot.svg hello.wav recovered-plot.tap
compare "recover, nothing found" recover silence.wav nothing.tap
compare "build, accented names" build "$accented_tape" "p$(printf '\xc3\xa1')lya.txt" "$accented_file"
compare "info, accented names" info "$accented_tape"
compare "extract, accented names" extract "$accented_tape"
compare "verify, accented names" verify "$accented_tape"
# The tape extracted under Wine gives back the files it was built from, under their names.
extracted=$windows_dir/${accented_tape%.tap}
for name in "p$(printf '\xc3\xa1')lya.txt" "$accented_file"; do
  cmp "$windows_dir/$name" "$extracted/$name" || fail "extracted $name differs from the file built into the tape"
done
# No temporary folder left behind, and the private one in its place.
temp_folder=$(wine cmd /c 'echo %LOCALAPPDATA%\ZOKA\Temp' 2>/dev/null | tr -d '\r')
temp_folder_unix=$(winepath -u "$temp_folder" 2>/dev/null)
[[ -d $temp_folder_unix ]] || fail "no private temporary folder at $temp_folder"
[[ -z $(ls -A "$temp_folder_unix") ]] || fail "left in $temp_folder: $(ls -A "$temp_folder_unix")"
# A link where the private folder belongs (Wine shows a Unix link as a
# reparse point) is refused, and nothing is written where it points.
mv "$temp_folder_unix" "$work/temp-folder"
mkdir "$work/elsewhere"
ln -s "$work/elsewhere" "$temp_folder_unix"
status=0
(cd "$windows_dir" && wine "$windows_tool" build linked.tap hello.txt >"$work/linked.out" 2>&1) || status=$?
if [[ $status != 1 ]] || ! grep -q "^\.\.Private temporary folder refused: .* is a symbolic link$" "$work/linked.out" ||
  ! grep -qx "Can't create TAPE: no private temporary folder" "$work/linked.out" || [[ -n $(ls -A "$work/elsewhere") ]]; then
  fail "a link as the temporary folder was not refused (exit status $status): $(cat "$work/linked.out")"
else
  echo "ok   a link as the temporary folder is refused"
fi
rm "$temp_folder_unix"
mv "$work/temp-folder" "$temp_folder_unix"

echo "Windows part: $((SECONDS - started)) s"
if ((problems > 0)); then
  echo "== $problems differences between zoka-tape.exe and zoka-tape" >&2
  exit 1
fi
echo "== zoka-tape.exe writes the same files as zoka-tape"

echo "== The Windows package (zoka-setup.exe and the zip) under Wine"
bash tests/windows/installer_test.sh "$windows_build"

echo "== The Windows deck under Wine: installed, shown, PLAY, RECORD"
bash tests/windows/deck_test.sh "$windows_build" "$linux_build"
