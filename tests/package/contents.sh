#!/usr/bin/env bash
# package.contents: builds the Debian package with cpack into OUT, unpacks it
# into OUT/root with dpkg -x and checks what it holds: every file in its
# place, the programs runnable, one application id throughout, the control
# fields, and the manual page and completion knowing every command.
#   contents.sh CPACK BUILD_DIR OUT VERSION
set -uo pipefail
source "$(dirname "$0")/common.sh"
cpack=$1 build=$2 out=$3 version=$4
need_tools dpkg dpkg-deb dpkg-shlibdeps gzip file

rm -rf "$out"
mkdir -p "$out"
if ! "$cpack" -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
deb=$(the_package "$out" "$version") || exit 1
root="$out/root"
dpkg -x "$deb" "$root" || { echo "FAIL: dpkg -x $deb"; exit 1; }

id=com.enterpriseforever.zoka
expected=(
  usr/bin/zoka
  usr/bin/zoka-tape
  "usr/share/applications/$id.desktop"
  "usr/share/metainfo/$id.metainfo.xml"
  "usr/share/icons/hicolor/32x32/apps/$id.png"
  usr/share/icons/hicolor/32x32/mimetypes/application-x-enterprise-tape.png
  usr/share/mime/packages/application-x-enterprise-tape.xml
  usr/share/man/man1/zoka.1.gz
  usr/share/man/man1/zoka-tape.1.gz
  usr/share/bash-completion/completions/zoka-tape
  usr/share/doc/zoka/copyright
  usr/share/doc/zoka/changelog.gz
)
for file in "${expected[@]}"; do
  [[ -f $root/$file ]] || fail "$file is not in the package"
done
# Nothing else, and nothing outside /usr.
while read -r file; do
  # Not through a pipe into grep -q: with pipefail, printf can die of the
  # pipe grep closed on its match, and a listed file reads as unexpected.
  listed=0
  for known in "${expected[@]}"; do [[ $file == "$known" ]] && listed=1; done
  ((listed)) || fail "unexpected file in the package: $file"
done < <(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)

# The programs: executable, stripped, and zoka-tape runs from the unpacked tree.
for program in zoka zoka-tape; do
  [[ -x $root/usr/bin/$program ]] || fail "usr/bin/$program is not executable"
  description=$(file -b "$root/usr/bin/$program")
  [[ $description == ELF* && $description != *"not stripped"* ]] || fail "usr/bin/$program: $description"
done
answer=$("$root/usr/bin/zoka-tape" --version)
status=$?
[[ $status -eq 0 && $answer == "zoka-tape $version" ]] || fail "zoka-tape --version gave '$answer' (status $status)"

# Compressed the reproducible way: no name and no time stamp in the header.
for file in usr/share/man/man1/zoka.1.gz usr/share/man/man1/zoka-tape.1.gz usr/share/doc/zoka/changelog.gz; do
  gzip -t "$root/$file" 2>/dev/null || { fail "$file is not gzip"; continue; }
  header=$(od -An -tx1 -N8 "$root/$file" | tr -d ' \n')
  [[ $header == 1f8b0800000000* ]] || fail "$file keeps a name or time stamp ($header)"
done

# One application id: desktop file, its icon, the AppStream id and launchable.
grep -qx "Icon=$id" "$root/usr/share/applications/$id.desktop" || fail "the desktop file's Icon is not $id"
# The desktop opens tape files with the deck, which takes one file.
grep -qx "MimeType=application/x-enterprise-tape;" "$root/usr/share/applications/$id.desktop" ||
  fail "the desktop file does not open the tape type"
grep -qx "Exec=zoka %f" "$root/usr/share/applications/$id.desktop" || fail "the desktop file's Exec is not 'zoka %f'"
metainfo="$root/usr/share/metainfo/$id.metainfo.xml"
grep -q "<id>$id</id>" "$metainfo" || fail "the metainfo id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the metainfo launchable is not $id.desktop"
grep -q '<mediatype>application/x-enterprise-tape</mediatype>' "$metainfo" || fail "the metainfo does not provide the tape type"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
grep -q 'type="application/x-enterprise-tape"' "$root/usr/share/mime/packages/application-x-enterprise-tape.xml" ||
  fail "the MIME package does not define application/x-enterprise-tape"

# The changelog's newest entry is this version.
first=$(gzip -dc "$root/usr/share/doc/zoka/changelog.gz" | head -n1)
[[ $first == "zoka ($version) "* ]] || fail "the changelog starts with '$first', not version $version"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$root/usr/share/doc/zoka/copyright" ||
  fail "the copyright file is not in the machine-readable format"

# Control fields.
for field in Package:zoka "Version:$version" Section:otherosfs Priority:optional; do
  name=${field%%:*} value=${field#*:}
  got=$(dpkg-deb -f "$deb" "$name")
  [[ $got == "$value" ]] || fail "control field $name is '$got', not '$value'"
done
for name in Maintainer Description Homepage; do
  [[ -n $(dpkg-deb -f "$deb" "$name") ]] || fail "control field $name is empty"
done
# The libraries come from dpkg-shlibdeps, not from a list kept by hand.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libqt6widgets6 libqt6svg6 libqt6svgwidgets6 libpulse0; do
  [[ $depends == *"$library ("* ]] || fail "Depends has no versioned $library: $depends"
done

# Every command that zoka-tape lists is in its manual page and its completion.
commands=$("$root/usr/bin/zoka-tape" --help | sed -n 's/^  \([a-z][a-z]*\) .*/\1/p')
[[ -n $commands ]] || fail "zoka-tape --help lists no commands"
manual=$(gzip -dc "$root/usr/share/man/man1/zoka-tape.1.gz")
offered=$(sed -n 's/^ *local commands="\(.*\)"$/\1/p' "$root/usr/share/bash-completion/completions/zoka-tape")
for command in $commands help; do
  grep -q "^\.B[IR]* \"\?$command[ \"]" <<<"$manual" || fail "the manual page does not describe $command"
  [[ " $offered " == *" $command "* ]] || fail "the completion does not offer $command"
done

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package $deb: ${#expected[@]} files, all checks pass"
