#!/usr/bin/env bash
# Builds ZOKA's Windows package: the installer zoka-setup.exe
# (packaging/windows/zoka.nsi) and the zip zoka-VERSION-windows-x64.zip,
# both holding the deck zoka.exe, zoka-tape.exe, the help pages in help\,
# README.txt and LICENSE.txt.
#
#   bash scripts/windows-package.sh [WINDOWS_BUILD] [OUT_DIR]
#
# WINDOWS_BUILD (default build-windows) is configured with the preset
# "windows" and zoka-tape and zoka_win32 are built in it (zoka.exe is taken
# as it is when the build has no zoka_win32 target). OUT_DIR (default
# WINDOWS_BUILD/package) receives zoka-setup.exe, the zip, and
# zoka-VERSION-windows-x64/: the files as the zip holds them and the
# installer installs them (the programs stripped of their debugging
# information), beside uninstall.exe. Relative paths are taken from the
# current folder. Every file gets the time SOURCE_DATE_EPOCH (default: the
# last commit's). Needs makensis (package nsis) and zip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m -- "${1:-$root/build-windows}")
out=$(realpath -m -- "${2:-$build/package}")
cd "$root"
source scripts/windows-imports.sh

die() {
  echo "windows-package: $*" >&2
  exit 1
}

for tool in makensis zip x86_64-w64-mingw32-strip x86_64-w64-mingw32-objdump; do
  command -v "$tool" >/dev/null || die "$tool is not installed (bash scripts/install-deps.sh)"
done

version=$(sed -n 's/^project(zoka VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[[ $version =~ ^[0-9]+(\.[0-9]+){0,3}$ ]] || die "no version found in CMakeLists.txt's project()"
file_version=$version
while [[ $file_version =~ ^[0-9]+(\.[0-9]+){0,2}$ ]]; do file_version+=.0; done
name=zoka-$version-windows-x64

echo "== Build for Windows in $build"
cmake --preset windows -B "$build" >/dev/null
targets=(zoka-tape)
known_targets=$(cmake --build "$build" --target help)
if grep -Eq '(^|[ .])zoka_win32(:|$| )' <<<"$known_targets"; then
  targets+=(zoka_win32)
else
  echo "The build has no target zoka_win32: zoka.exe is taken as it is."
fi
cmake --build "$build" --target "${targets[@]}" -j"$(nproc)"

deck=$build/deck/win32/zoka.exe
tape_tool=$build/cli/zoka-tape.exe
for exe in "$deck" "$tape_tool"; do
  [[ -f $exe ]] || die "$(basename -- "$exe") is missing: $exe was not built"
  check_windows_imports "$exe" || die "$(basename -- "$exe") would not run on a plain Windows"
done

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
stage=$work/stage
mkdir -p "$stage/help"

echo "== Files of the package"
# One time for every file and in the programs' headers, so that the same
# sources give the same files.
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
[[ $epoch =~ ^[0-9]+$ ]] || die "SOURCE_DATE_EPOCH is not a number of seconds: $epoch"
export SOURCE_DATE_EPOCH=$epoch
x86_64-w64-mingw32-strip -o "$stage/zoka.exe" -- "$deck"
x86_64-w64-mingw32-strip -o "$stage/zoka-tape.exe" -- "$tape_tool"
shopt -s nullglob
# The help pages and the pictures they show.
pages=(resources/help/*.html resources/help/*.svg)
shopt -u nullglob
((${#pages[@]} > 0)) || die "no help pages in resources/help"
cp -- "${pages[@]}" "$stage/help/"
for file in README.md LICENSE; do
  [[ -f $file ]] || die "$file is missing from the repository"
done
cp -- README.md "$stage/README.txt"
cp -- LICENSE "$stage/LICENSE.txt"

# Every file a help page links to or shows is in help\ too.
for page in "$stage"/help/*.html; do
  while IFS= read -r target; do
    target=${target%%#*}
    [[ -z $target || $target =~ ^[a-zA-Z][a-zA-Z0-9+.-]*: ]] && continue
    [[ -f $stage/help/$target ]] ||
      die "$(basename -- "$page") refers to $target, which is not among the help files"
  done < <(grep -oE '(href|src)="[^"]*"' "$page" | sed -E 's/^[a-z]+="(.*)"$/\1/')
done

find "$stage" -exec touch -h -d "@$epoch" {} +

# The installer's lists of what to install and remove. Names are plain
# (letters, digits, ".", "_", "-"), so that none means anything to makensis.
install_list=$work/install-files.nsh
uninstall_list=$work/uninstall-files.nsh
: >"$install_list"
: >"$uninstall_list"
folder=.
while IFS= read -r file; do
  [[ $file =~ ^[A-Za-z0-9._-]+(/[A-Za-z0-9._-]+)*$ ]] || die "a file's name is not plain enough for the installer: $file"
  windows=${file//\//\\}
  dir=$(dirname -- "$file")
  if [[ $dir != "$folder" ]]; then
    folder=$dir
    if [[ $dir == . ]]; then
      echo "SetOutPath \"\$INSTDIR\"" >>"$install_list"
    else
      echo "SetOutPath \"\$INSTDIR\\${dir//\//\\}\"" >>"$install_list"
    fi
  fi
  echo "File \"stage\\$windows\"" >>"$install_list"
  echo "Delete \"\$INSTDIR\\$windows\"" >>"$uninstall_list"
done < <(cd "$stage" && find . -type f -printf '%P\n' | LC_ALL=C sort)
while IFS= read -r dir; do
  echo "RMDir \"\$INSTDIR\\${dir//\//\\}\"" >>"$uninstall_list"
done < <(cd "$stage" && find . -mindepth 1 -type d -printf '%P\n' | LC_ALL=C sort -r)

echo "== zoka-setup.exe"
cp -- packaging/windows/zoka.nsi "$work/"
cp -- resources/MAINICON.ico "$work/zoka.ico"
(cd "$work" && makensis -V2 -INPUTCHARSET UTF8 "-DVERSION=$version" "-DFILE_VERSION=$file_version" zoka.nsi) ||
  die "makensis failed"

echo "== $name.zip"
(cd "$stage" && find . -type f -printf '%P\n' | LC_ALL=C sort | TZ=UTC zip -q -X -D -@ "$work/$name.zip") ||
  die "zip failed"

mkdir -p -- "$out"
rm -rf -- "${out:?}/$name"
cp -a -- "$stage" "$out/$name"
cp -- "$work/zoka-setup.exe" "$work/$name.zip" "$out/"
echo "Package in $out:"
ls -l -- "$out/zoka-setup.exe" "$out/$name.zip"
