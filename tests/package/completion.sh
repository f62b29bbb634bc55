#!/usr/bin/env bash
# package.completion: what the installed bash completion offers for a table
# of command lines, run through bash-completion itself.
#   completion.sh OUT VERSION
set -uo pipefail
source "$(dirname "$0")/common.sh"
out=$1 version=$2
framework=/usr/share/bash-completion/bash_completion
[[ -r $framework ]] || { echo "SKIP: bash-completion is not installed (bash scripts/install-deps.sh)"; exit "$SKIP"; }
the_package "$out" "$version" >/dev/null || exit 1
script="$out/root/usr/share/bash-completion/completions/zoka-tape"

work=$(mktemp -d "$out/completion.XXXXXX")
touch "$work/game.tap" "$work/take.wav" "$work/plot.svg" "$work/notes.txt"
mkdir "$work/folder"

# command line (the word being completed last) | what is offered, sorted
cases=(
  "zoka-tape |build decode encode extract help info recover verify"
  "zoka-tape en|encode"
  "zoka-tape -|--help --version"
  "zoka-tape help |build decode encode extract info recover verify"
  "zoka-tape help re|recover"
  "zoka-tape encode --speed |half max normal"
  "zoka-tape encode -|--from --help --speed"
  "zoka-tape encode --from |"
  "zoka-tape encode --from 3 game.tap |folder/ take.wav"
  "zoka-tape recover -|--help --plot"
  "zoka-tape info -|--help"
  "zoka-tape info |folder/ game.tap"
  "zoka-tape encode game.tap |folder/ take.wav"
  "zoka-tape encode --speed half game.tap |folder/ take.wav"
  "zoka-tape decode |folder/ take.wav"
  "zoka-tape recover --plot |folder/ plot.svg"
  "zoka-tape recover --plot plot.svg take.wav |folder/ game.tap"
  "zoka-tape extract game.tap |folder/"
  "zoka-tape verify game.tap |"
)
for entry in "${cases[@]}"; do
  line=${entry%%|*} want=${entry#*|}
  got=$(cd "$work" && LINE=$line bash --norc --noprofile -c '
    source "$1"; source "$2"
    read -ra COMP_WORDS <<<"$LINE"
    [[ $LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$LINE COMP_POINT=${#LINE}
    _zoka_tape zoka-tape "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    for word in "${COMPREPLY[@]}"; do [[ -d $word ]] && word+=/; echo "$word"; done | sort | tr "\n" " "' \
    _ "$framework" "$script")
  got=${got% }
  [[ $got == "$want" ]] || fail "'$line' offers '$got', not '$want'"
done
rm -rf "$work"
((failures == 0)) || exit 1
echo "${#cases[@]} command lines complete as expected"
