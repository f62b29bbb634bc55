#!/usr/bin/env bash
# Builds the Windows package (scripts/windows-package.sh) and tries it under
# Wine, headless, in a Wine prefix of its own that is removed at the end:
#
#   bash tests/windows/installer_test.sh [WINDOWS_BUILD]
#
# WINDOWS_BUILD (default build-windows) must build, or already hold,
# deck/win32/zoka.exe. The package's files must be the build's programs
# (stripped), the help pages, README and licence, nothing else. Then:
#   1. zoka-setup.exe /S installs into %LOCALAPPDATA%\Programs\ZOKA: every
#      file there byte for byte, the Start menu shortcut, the .tap
#      association and the uninstall entry with their values; the zip
#      holds exactly the installed files.
#   2. zoka-setup.exe /S /D=C:\Tape tools\ZOKA installs a second copy, which
#      takes over the shortcut, the association and the uninstall entry.
#   3. The first copy's uninstaller removes that copy alone: the folder is
#      gone, and the second copy with its shortcut and keys is untouched.
#   4. The second copy's uninstaller removes the rest: the files, the
#      shortcut, the keys. The settings under HKCU\Software\ZOKA stay, and
#      drive C: holds again just what it held before the first install.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m -- "${1:-$root/build-windows}")
cd "$root"
started=$SECONDS

work=$(mktemp -d)
export WINEPREFIX=$work/wine WINEDEBUG=-all
# No Wine menu entries or file types on the host for what the installer
# makes inside the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf -- "$work"
}
trap cleanup EXIT

problems=0
fail() {
  echo "FAIL: $*" >&2
  problems=$((problems + 1))
}
ok() { echo "ok   $*"; }

echo "== Package"
package=$work/package
# The programs are stripped here as in the package, with the same time.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH
bash scripts/windows-package.sh "$build" "$package"
version=$(sed -n 's/^project(zoka VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
stage=$package/zoka-$version-windows-x64
setup=$package/zoka-setup.exe
zip=$package/zoka-$version-windows-x64.zip
[[ -f $setup && -f $zip && -d $stage ]] || {
  echo "FAIL: the package script left no zoka-setup.exe, zip or files in $package" >&2
  exit 1
}

# What the package must hold, made here from the sources.
expected=$work/expected
mkdir -p "$expected/help"
x86_64-w64-mingw32-strip -o "$expected/zoka.exe" "$build/deck/win32/zoka.exe"
x86_64-w64-mingw32-strip -o "$expected/zoka-tape.exe" "$build/cli/zoka-tape.exe"
cp resources/help/*.html resources/help/*.svg "$expected/help/"
cp README.md "$expected/README.txt"
cp LICENSE "$expected/LICENSE.txt"
if diff -r "$expected" "$stage" >"$work/stage.diff"; then
  ok "the package's files are the programs, help pages, README and licence"
else
  fail "the package's files differ from the sources: $(head -5 "$work/stage.diff")"
fi

echo "== Wine: $(wine --version)"
mkdir -p "$WINEPREFIX"
wine wineboot --init </dev/null >/dev/null 2>&1
windows_env() { wine cmd /c "echo %$1%" </dev/null 2>/dev/null | tr -d '\r'; }
unix_path() { winepath -u "$1" 2>/dev/null; }
local_app_data=$(windows_env LOCALAPPDATA)
start_menu=$(unix_path "$(windows_env APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs")
shortcut=$start_menu/ZOKA.lnk
[[ -n $local_app_data && -d $start_menu ]] || {
  echo "FAIL: the Wine prefix has no LOCALAPPDATA or Start menu folder" >&2
  exit 1
}

# A value of the value NAME (empty: the key's default) of KEY, or an error.
reg_value() {
  local key=$1 name=$2 output
  if [[ -z $name ]]; then
    output=$(wine reg query "$key" /ve </dev/null 2>/dev/null) || return 1
    name="(Default)"
  else
    output=$(wine reg query "$key" /v "$name" </dev/null 2>/dev/null) || return 1
  fi
  name=$name awk '{
      sub(/\r$/, "")
      prefix = "    " ENVIRON["name"] "    "
      if (index($0, prefix) == 1) {
        rest = substr($0, length(prefix) + 1)
        sub(/^REG_[A-Z_]+    /, "", rest)
        print rest
        found = 1
      }
    } END { exit !found }' <<<"$output"
}

classes='HKCU\Software\Classes'
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZOKA'
settings_key='HKCU\Software\ZOKA'

# The keys and values an install into the Windows folder DIR writes, one
# "KEY|NAME|VALUE" a line (an empty NAME is the key's default).
expected_values() {
  local dir=$1
  cat <<EOF
$classes\\.tap||tapfile
$classes\\.tap|Content Type|EP128k Tape File
$classes\\tapfile||EP128k Tape File
$classes\\tapfile\\DefaultIcon||"$dir\\zoka.exe",2
$classes\\tapfile\\shell\\open||Open with ZOKA
$classes\\tapfile\\shell\\open\\command||"$dir\\zoka.exe" "%1"
$uninstall_key|DisplayName|ZOKA
$uninstall_key|DisplayVersion|$version
$uninstall_key|Publisher|The ZOKA developers
$uninstall_key|UninstallString|"$dir\\uninstall.exe"
$uninstall_key|DisplayIcon|"$dir\\zoka.exe",0
$uninstall_key|InstallLocation|$dir
$uninstall_key|NoModify|0x1
$uninstall_key|NoRepair|0x1
EOF
}

# The files of an install in the Windows folder DIR, its shortcut and its
# registry values.
check_installed() {
  local label=$1 dir=$2 unix before=$problems key name value seen
  unix=$(unix_path "$dir")
  if [[ ! -d $unix ]]; then
    fail "$label: nothing installed in $dir"
    return
  fi
  diff -r -x uninstall.exe "$stage" "$unix" >"$work/install.diff" ||
    fail "$label: the files in $dir differ from the package's: $(head -5 "$work/install.diff")"
  [[ -f $unix/uninstall.exe ]] || fail "$label: no uninstall.exe in $dir"
  [[ -f $shortcut ]] || fail "$label: no Start menu shortcut $shortcut"
  grep -aqiF "$dir\\zoka.exe" "$shortcut" ||
    fail "$label: the Start menu shortcut does not lead to $dir\\zoka.exe"
  while IFS='|' read -r key name value; do
    if ! seen=$(reg_value "$key" "$name"); then
      fail "$label: no value ${name:-(Default)} in $key"
    elif [[ $seen != "$value" ]]; then
      fail "$label: $key ${name:-(Default)} is [$seen], not [$value]"
    fi
  done < <(expected_values "$dir")
  ((problems > before)) || ok "$label"
}

# Runs the uninstaller in the Windows folder DIR silently and waits for it:
# it copies itself into the temporary folder, starts the copy and ends at
# once, so the wait is for every program of the prefix to end. It is
# started by its Windows path, as Windows starts it: by a Unix path Wine
# would give it a folder on Z: that is not the one the keys name.
uninstall() {
  local dir=$1
  wine "$dir\\uninstall.exe" /S </dev/null >/dev/null 2>&1 || true
  wineserver -w
}

# The files on drive C:, but for Windows' own and the temporary folders
# (where the uninstaller leaves the copy of itself it ran).
drive_c_files() {
  (cd "$WINEPREFIX/drive_c" && find . -printf '%P\n' |
    grep -Ev '^(windows|users/[^/]+/Temp|users/[^/]+/AppData/Local/Temp)(/|$)' | LC_ALL=C sort)
}

wine reg add "$settings_key" /v LastFolder /t REG_SZ /d 'C:\Tapes' /f </dev/null >/dev/null 2>&1
wineserver -w
drive_c_files >"$work/before.txt"

echo "== 1. Install into the default folder"
first=$local_app_data\\Programs\\ZOKA
wine "$setup" /S </dev/null >/dev/null 2>&1 || fail "zoka-setup.exe /S ended with exit status $?"
check_installed "installed into $first" "$first"
# On drive C: the installer added the program folder (and Programs, which
# holds it) and the shortcut, nothing else.
drive_c=$(realpath "$WINEPREFIX/drive_c")
first_relative=$(realpath "$(unix_path "$first")")
first_relative=${first_relative#"$drive_c/"}
shortcut_relative=$(realpath "$shortcut")
shortcut_relative=${shortcut_relative#"$drive_c/"}
drive_c_files >"$work/installed.txt"
added=$(LC_ALL=C comm -13 "$work/before.txt" "$work/installed.txt" |
  while IFS= read -r path; do
    case $path in
      "$first_relative" | "$first_relative"/* | "$(dirname "$first_relative")" | "$shortcut_relative") ;;
      *) echo "$path" ;;
    esac
  done)
if [[ -z $added ]]; then
  ok "nothing added to drive C: beside the program folder and the shortcut"
else
  fail "the installer added outside its folder: $(head -5 <<<"$added")"
fi
mkdir "$work/unzipped"
(cd "$work/unzipped" && unzip -q "$zip")
if diff -r -x uninstall.exe "$work/unzipped" "$(unix_path "$first")" >"$work/zip.diff"; then
  ok "the zip holds the installed files, byte for byte"
else
  fail "the zip differs from what was installed: $(head -5 "$work/zip.diff")"
fi

echo "== 2. Install a second copy elsewhere with /D="
second='C:\Tape tools\ZOKA'
# /D= must come last and unquoted, even with a space in it: Wine joins its
# arguments with spaces, quoting only one with a space inside.
wine "$setup" /S '/D=C:\Tape' 'tools\ZOKA' </dev/null >/dev/null 2>&1 || fail "zoka-setup.exe /S /D= ended with exit status $?"
check_installed "installed into $second" "$second"
diff -r -x uninstall.exe "$stage" "$(unix_path "$first")" >/dev/null ||
  fail "the second install changed the first one's files"

echo "== 3. Uninstall the first copy"
uninstall "$first"
if [[ -e $(unix_path "$first") ]]; then
  fail "$first is still there after its uninstaller: $(ls -A "$(unix_path "$first")")"
else
  ok "the first copy's folder is gone"
fi
check_installed "the second copy keeps its files, shortcut and keys" "$second"

echo "== 4. Uninstall the second copy"
uninstall "$second"
second_unix=$(unix_path "$second")
[[ ! -e $second_unix ]] || fail "$second is still there after its uninstaller: $(ls -A "$second_unix")"
# The folders the installer made to hold the program folders stay, empty:
# C:\Tape tools, and Programs, Windows' folder for programs of one user.
for parent in "$(dirname "$second_unix")" "$(dirname "$(unix_path "$first")")"; do
  rmdir "$parent" || fail "more than the program folder is left in $parent: $(ls -A "$parent")"
done
[[ ! -e $shortcut ]] || fail "the Start menu shortcut is still there"
for key in "$classes\\.tap" "$classes\\tapfile" "$uninstall_key"; do
  ! wine reg query "$key" </dev/null >/dev/null 2>&1 || fail "$key is still there"
done
seen=$(reg_value "$settings_key" LastFolder) || seen="(missing)"
[[ $seen == 'C:\Tapes' ]] || fail "the settings' value LastFolder is $seen after uninstalling, not C:\\Tapes"
drive_c_files >"$work/after.txt"
diff "$work/before.txt" "$work/after.txt" >"$work/drive_c.diff" ||
  fail "drive C: does not hold what it held before the install: $(head -5 "$work/drive_c.diff")"
((problems > 0)) || ok "uninstalled: files, shortcut and keys gone, settings kept"

echo "Installer test: $((SECONDS - started)) s"
if ((problems > 0)); then
  echo "== $problems problems with the Windows package" >&2
  exit 1
fi
echo "== The Windows package installs and uninstalls cleanly"
