#!/usr/bin/env bash
# The Windows deck as a user meets it, under Wine on a private X display
# and a private PulseAudio server (tests/sound/with_pulse_server.sh):
#
#   bash tests/windows/deck_test.sh [WINDOWS_BUILD] [LINUX_BUILD]
#
#   1. zoka-setup.exe /S installs into a fresh Wine prefix.
#   2. The installed zoka.exe shows the deck: its window is the deck's size
#      at the scale chosen for the screen, and it shows the deck's picture.
#   3. A second start with a tape file hands the file over and ends; the
#      first copy's label shows the tape's name.
#   4. PLAY (a click on the key) plays the tape into the null sink: the
#      captured sound is the encoder's signal of the tape sample for sample,
#      and zoka-tape decode gives back the tape's blocks byte for byte.
#   5. "Play from" the third file (from the keyboard) plays the signal from
#      that file's header, sample for sample the end of the whole signal.
#   6. EJECT, RECORD (Ctrl+R), the tape's signal played into the sink,
#      STOP, and a name typed into the save dialog: the saved tape holds
#      the tape's blocks byte for byte.
#   7. A recording handed to the deck by a second start is recovered and
#      saved, and the recovery's picture shows its good blocks in a window
#      beside the deck, which keeps its keys (the About box by Shift+F10).
#   8. Close (Ctrl+X) ends the program and leaves no temporary audio file.
#
# WINDOWS_BUILD (default build-windows) must build or hold zoka.exe and
# zoka-tape.exe; LINUX_BUILD (default build) must hold cli/zoka-tape. The
# screenshots taken on the way (the deck, its menu, the output box after
# the recording, the recovery's picture, the About box) are left in
# WINDOWS_BUILD/tests/windows/screenshots/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
windows_build=$(realpath -m -- "${1:-$root/build-windows}")
linux_build=$(realpath -m -- "${2:-$root/build}")
cd "$root"

if [[ -z ${ZOKA_DECK_TEST_SERVER:-} ]]; then
  for tool in wine wineserver Xvfb xdotool import pactl parec paplay; do
    command -v "$tool" >/dev/null 2>&1 || {
      echo "SKIPPED: the Windows deck test needs $tool (scripts/install-deps.sh installs it)"
      exit 0
    }
  done
  work=$(mktemp -d)
  trap 'rm -rf -- "$work"' EXIT
  status=0
  ZOKA_DECK_TEST_SERVER=1 ZOKA_DECK_TEST_WORK=$work \
    bash tests/sound/with_pulse_server.sh "$work/pulse" bash "$0" "$windows_build" "$linux_build" || status=$?
  exit "$status"
fi

work=$ZOKA_DECK_TEST_WORK
started=$SECONDS
tool=$linux_build/cli/zoka-tape
screenshots=$windows_build/tests/windows/screenshots
rm -rf "$screenshots"
mkdir -p "$screenshots"
[[ -x $tool ]] || { echo "FAIL: no zoka-tape in $linux_build" >&2; exit 1; }

problems=0
fail() {
  echo "FAIL: $*" >&2
  problems=$((problems + 1))
}
ok() { echo "ok   $*"; }

# A display of our own, on a number no other server holds.
display=""
for number in $(seq 140 199); do
  if [[ ! -e /tmp/.X11-unix/X$number && ! -e /tmp/.X$number-lock ]]; then
    Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 50); do
      [[ -e /tmp/.X11-unix/X$number ]] && break
      sleep 0.1
    done
    if kill -0 "$xvfb" 2>/dev/null && [[ -e /tmp/.X11-unix/X$number ]]; then
      display=:$number
      break
    fi
  fi
done
[[ -n $display ]] || { echo "FAIL: no display could be started" >&2; exit 1; }
export DISPLAY=$display
export WINEPREFIX=$work/wine WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
capture=""
cleanup() {
  [[ -n $capture ]] && kill "$capture" 2>/dev/null
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

echo "== Package and install"
bash scripts/windows-package.sh "$windows_build" "$work/package" >"$work/package.log" 2>&1 ||
  { cat "$work/package.log" >&2; echo "FAIL: the package was not built" >&2; exit 1; }
mkdir -p "$WINEPREFIX"
wine wineboot --init </dev/null >/dev/null 2>&1
# wine returns once the installer has ended.
wine "$work/package/zoka-setup.exe" /S </dev/null >/dev/null 2>&1
local_app_data=$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
program_folder=$(winepath -u "$local_app_data\\Programs\\ZOKA" 2>/dev/null)
deck=$program_folder/zoka.exe
[[ -f $deck ]] && ok "zoka-setup.exe /S installed $deck" || { echo "FAIL: nothing installed at $program_folder" >&2; exit 1; }

# Tapes and what the deck leaves go to a folder of their own.
tapes=$work/tapes
mkdir -p "$tapes"
cp tests/golden/inputs/files.tap "$tapes/GAMES.TAP"
"$tool" encode "$tapes/GAMES.TAP" "$work/expected.wav" >/dev/null
windows_tapes=$(winepath -w "$tapes" 2>/dev/null)

# The deck's window: the one named after the program, at the deck's size.
deck_window() {
  local id
  for id in $(xdotool search --name '^ZOKA [0-9]' 2>/dev/null); do
    if xdotool getwindowgeometry "$id" 2>/dev/null | grep -q "Geometry: 250x466"; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
wait_for() {
  local tries=$1
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}
# The colour of the screen's pixel at x, y as "r,g,b".
pixel() {
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
    sed -n '2s/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}
# Clicks the deck at a point of its picture (the deck is drawn at 2x).
click_deck() {
  local left top
  eval "$(xdotool getwindowgeometry --shell "$window")"
  left=$X
  top=$Y
  xdotool mousemove $((left + $1 * 2)) $((top + $2 * 2)) click 1
}
# Keys go to the deck once it has the focus.
deck_keys() {
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key --clearmodifiers "$@"
}
# 8-bit mono 44100 Hz samples as a wave file.
wave_from_raw() {
  local size
  size=$(stat -c %s "$1")
  {
    printf 'RIFF'
    printf "%08x" $((size + 36)) | sed 's/\(..\)\(..\)\(..\)\(..\)/\\x\4\\x\3\\x\2\\x\1/' | xargs -0 printf
    printf 'WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x44\xac\x00\x00\x44\xac\x00\x00\x01\x00\x08\x00data'
    printf "%08x" "$size" | sed 's/\(..\)\(..\)\(..\)\(..\)/\\x\4\\x\3\\x\2\\x\1/' | xargs -0 printf
    cat "$1"
  } >"$2"
}

temp_folder=$(winepath -u "$local_app_data\\ZOKA\\Temp" 2>/dev/null)

echo "== The deck starts"
(cd "$program_folder" && wine "$deck" </dev/null >"$work/deck.log" 2>&1 &)
window=$(wait_for 150 deck_window && deck_window) || { echo "FAIL: no deck window appeared" >&2; exit 1; }
ok "the deck's window is 250 x 466: the deck at 2x on a 1024 x 768 screen"
eval "$(xdotool getwindowgeometry --shell "$window")"
# The cassette and speaker (rows 100 to 198 of the picture) show nothing
# but the deck's picture while no tape is loaded.
convert "$root/resources/DECK.BMP" -crop 125x99+0+100 +repage -scale 200% "$work/expected-part.png"
# The first start may take a moment to paint.
shows_picture() {
  import -window root -crop "250x466+$X+$Y" +repage "$work/deck.png"
  convert "$work/deck.png" -crop 250x198+0+200 +repage "$work/shown-part.png"
  differing=$(compare -metric AE "$work/expected-part.png" "$work/shown-part.png" null: 2>&1 || true)
  [[ $differing == 0 ]]
}
wait_for 25 shows_picture && ok "the deck shows its picture pixel for pixel" ||
  fail "the deck's picture differs from DECK.BMP in $differing pixels"
cp "$work/deck.png" "$screenshots/deck.png"

echo "== A second start hands its tape over"
status=0
(cd "$tapes" && timeout 60 wine "$deck" GAMES.TAP </dev/null >/dev/null 2>&1) || status=$?
[[ $status == 0 ]] && ok "the second start ended with exit status 0" || fail "the second start ended with $status"
windows=0
for id in $(xdotool search --name '^ZOKA [0-9]' 2>/dev/null); do
  xdotool getwindowgeometry "$id" | grep -q "Geometry: 250x466" && windows=$((windows + 1))
done
[[ $windows == 1 ]] && ok "one deck is open" || fail "$windows decks are open"
label_is_green() { [[ $(pixel $((X + 2 * 12)) $((Y + 2 * 108))) == "0,128,0" ]]; }
wait_for 50 label_is_green && ok "the first deck's label shows the tape" || fail "no tape label after the hand-over"

# Wine's path from WinMM to PulseAudio now and then puts 5 to 15 ms of
# silence of its own into the middle of a run, more often on a busy
# machine; no sample of the deck's is lost or changed by it (the deck's
# queue had not run dry: it reports that itself, and the sound device's
# own tests check that it plays without a break). The tape's signal never
# holds the silence value (it has two levels, and its gaps are at the
# high one), so such breaks are said and taken out, and what is left must
# be the signal sample for sample.
silence_breaks() {
  perl -e 'open my $f, "<:raw", $ARGV[0] or die; local $/; my $d = <$f>; $d =~ s/^\x80*//; $d =~ s/\x80*$//;
           my @at; while ($d =~ /(\x80+)/g) { push @at, (pos($d) - length $1) . "+" . length $1 } print "@at"' "$1"
}
# The samples of raw sound `1` that are not silence, into `2`.
without_breaks() {
  perl -e 'open my $f, "<:raw", $ARGV[0] or die; local $/; my $d = <$f>;
           $d =~ s/\x80+//g; open my $o, ">:raw", $ARGV[1] or die; print $o $d' "$1" "$2"
}
# The tapes hold the same blocks: the same table of blocks and the same
# bytes after the 512-byte header (its comment may differ).
same_blocks() {
  [[ -f $1 && -f $2 ]] && diff <("$tool" info "$1" | grep '^Block') <("$tool" info "$2" | grep '^Block') >/dev/null &&
    cmp -s -i 512:512 "$1" "$2"
}

expected_samples=$(($(stat -c %s "$work/expected.wav") - 44))
tail -c +45 "$work/expected.wav" >"$work/expected.raw"
without_breaks "$work/expected.raw" "$work/expected.signal"
signal_length=$(stat -c %s "$work/expected.signal")
# Captures what reaches the sink into NAME.raw while START starts a run of
# SAMPLES samples, takes Wine's silences out into NAME.signal, and is true
# when that is EXPECTED sample for sample:
#   capture_run NAME SAMPLES EXPECTED START...
capture_run() {
  local name=$1 samples=$2 expected=$3
  shift 3
  parec -d zoka_sink.monitor --raw --format=u8 --channels=1 --rate=44100 --latency-msec=10 >"$work/$name.raw" &
  capture=$!
  sleep 1
  "$@"
  sleep $((samples / 44100 + 4))
  kill "$capture"
  wait "$capture" 2>/dev/null || true
  capture=""
  without_breaks "$work/$name.raw" "$work/$name.signal"
  cmp -s "$expected" "$work/$name.signal"
}
# PLAY is the second key.
play_once() { capture_run played "$expected_samples" "$work/expected.signal" click_deck 40 211; }

# The menu, opened from the keyboard (Shift+F10) at the deck's corner, with
# its Help submenu.
deck_keys shift+F10
sleep 0.5
xdotool key Down Down Down Down Down Right
sleep 0.5
import -window root "$screenshots/menu.png"
xdotool key Escape Escape
sleep 0.5

echo "== PLAY"
if ! play_once; then
  echo "note: the first playback differs from the encoder's signal; silences inside it: $(silence_breaks "$work/played.raw")"
  play_once || true
fi
breaks=$(silence_breaks "$work/played.raw")
[[ -z $breaks ]] || echo "note: Wine's breaks in the playback, taken out (at+samples): $breaks"
if cmp -s "$work/expected.signal" "$work/played.signal"; then
  ok "the played sound is the encoder's signal sample for sample ($signal_length samples)"
else
  fail "the played sound differs from the encoder's signal ($(cmp "$work/expected.signal" "$work/played.signal" 2>&1 |
    head -1); silences inside it: $breaks)"
fi
wave_from_raw "$work/played.signal" "$work/played.wav"
"$tool" decode "$work/played.wav" "$work/played.tap" >"$work/decode.log" 2>&1 || true
same_blocks "$work/played.tap" "$tapes/GAMES.TAP" && ok "zoka-tape decode of the sound gives back the tape's blocks byte for byte" ||
  fail "the blocks decoded from the sound differ: $(tail -3 "$work/decode.log")"

# Play from, the third file: the sound is the signal from that file's
# header on, the end of the whole tape's signal sample for sample.
"$tool" encode --from 3 "$tapes/GAMES.TAP" "$work/expected-from.wav" >/dev/null
tail -c +45 "$work/expected-from.wav" >"$work/expected-from.raw"
from_samples=$(stat -c %s "$work/expected-from.raw")
cmp -s "$work/expected-from.raw" <(tail -c "$from_samples" "$work/expected.raw") ||
  fail "zoka-tape encode --from 3 is not the end of the whole tape's signal"
without_breaks "$work/expected-from.raw" "$work/expected-from.signal"
# The menu's second item, "Play from", and its third file.
choose_third_file() {
  deck_keys shift+F10
  sleep 0.5
  xdotool key Down Down Right
  sleep 0.5
  import -window root "$screenshots/play-from.png"
  xdotool key Down Down Return
}
play_from_once() {
  capture_run played-from "$from_samples" "$work/expected-from.signal" choose_third_file
}
echo "== Play from"
if ! play_from_once; then
  echo "note: the first playback from file 3 differs; silences inside it: $(silence_breaks "$work/played-from.raw")"
  play_from_once || true
fi
if cmp -s "$work/expected-from.signal" "$work/played-from.signal"; then
  ok "Play from the third file plays the tape's signal from that file's header sample for sample ($from_samples samples)"
else
  fail "Play from the third file differs from the signal from that file's header ($(cmp "$work/expected-from.signal" \
    "$work/played-from.signal" 2>&1 | head -1))"
fi

record_once() {
  rm -f "$tapes/$1"
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  # RECORD by its shortcut.
  deck_keys ctrl+r
  sleep 2
  paplay --device=zoka_sink "$work/expected.wav"
  sleep 2
  # STOP is the third key; the deck then decodes and asks where to save.
  click_deck 61 211
  save_dialog() { xdotool search --name '^Save As$' 2>/dev/null | head -1; }
  local dialog
  dialog=$(wait_for 150 save_dialog && save_dialog) || { echo "no save dialog after the recording"; return 1; }
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  sleep 0.5
  xdotool type --delay 20 "$windows_tapes\\$1"
  xdotool key Return
  saved() { [[ -s $tapes/$1 ]]; }
  wait_for 100 saved "$1" || true
  sleep 1
  same_blocks "$tapes/$1" "$tapes/GAMES.TAP"
}

echo "== RECORD"
# EJECT (the fifth key) first: a loaded tape is for playing.
click_deck 103 211
sleep 1
if ! record_once RECORDED.TAP; then
  echo "note: the first recording's blocks differ; silences inside what the deck recorded:" \
    "$(silence_breaks "$temp_folder/~zokamp.wav")"
  record_once RECORDED-AGAIN.TAP || true
  mv -f "$tapes/RECORDED-AGAIN.TAP" "$tapes/RECORDED.TAP" 2>/dev/null || true
fi
same_blocks "$tapes/RECORDED.TAP" "$tapes/GAMES.TAP" && ok "the recorded tape holds the tape's blocks byte for byte" ||
  fail "the recorded tape's blocks differ from those played into it"

import -window root "$screenshots/output-box.png"

echo "== Recover a recording"
# A recording handed over by a second start is recovered: the deck asks
# where to save the tape, then shows the recovery's picture beside it
# without taking its keys (the About box below is reached by them).
cp "$work/expected.wav" "$tapes/GAMES.WAV"
(cd "$tapes" && timeout 60 wine "$deck" GAMES.WAV </dev/null >/dev/null 2>&1) || true
save_dialog() { xdotool search --name '^Save As$' 2>/dev/null | head -1; }
if dialog=$(wait_for 150 save_dialog && save_dialog); then
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  sleep 0.5
  xdotool type --delay 20 "$windows_tapes\\RECOVERED.TAP"
  xdotool key Return
  picture_shown() { xdotool search --onlyvisible --name '^ZOKA - GAMES' >/dev/null 2>&1; }
  if wait_for 100 picture_shown; then
    sleep 1
    picture=$(xdotool search --onlyvisible --name '^ZOKA - GAMES' | head -1)
    import -window "$picture" "$screenshots/recovery-picture.png"
    # The good blocks' green of the picture's bars.
    if convert "$screenshots/recovery-picture.png" -format %c histogram:info:- | grep -qi '#3A9A3A'; then
      ok "the recovery's picture shows the good blocks"
    else
      fail "the recovery's picture shows no good block"
    fi
  else
    fail "no recovery picture after the recovery"
  fi
  same_blocks "$tapes/RECOVERED.TAP" "$tapes/GAMES.TAP" && ok "the recovered tape holds the tape's blocks" ||
    fail "the recovered tape's blocks differ from the tape's"
else
  fail "no save dialog after a recording was handed over"
fi
# The About box: Help, About... from the menu.
deck_keys shift+F10
sleep 0.5
xdotool key Down Down Down Down Down Right Up Return
about_shown() { xdotool search --onlyvisible --name '^About ZOKA$' >/dev/null 2>&1; }
if wait_for 25 about_shown; then
  sleep 0.5
  import -window root "$screenshots/about.png"
  about=$(xdotool search --onlyvisible --name '^About ZOKA$' | head -1)
  xdotool windowfocus --sync "$about" 2>/dev/null || true
  xdotool key Escape
  about_gone() { ! about_shown; }
  wait_for 25 about_gone && ok "the About box opens from the menu and Escape closes it" ||
    fail "Escape left the About box open"
else
  fail "Help, About... showed no About box"
fi

echo "== Close"
deck_keys ctrl+x
gone() { ! xdotool search --name '^ZOKA [0-9]' >/dev/null 2>&1; }
wait_for 50 gone && ok "Ctrl+X closed the deck" || fail "the deck is still open after Ctrl+X"
[[ ! -e $temp_folder/~zokamp.wav ]] && ok "no temporary audio file is left" ||
  fail "the temporary audio file is left in $temp_folder"

echo "Windows deck: $((SECONDS - started)) s"
if ((problems > 0)); then
  echo "== $problems problems with the Windows deck" >&2
  exit 1
fi
echo "== The Windows deck installs, plays, records and closes under Wine"
