#!/usr/bin/env bash
# Starts the real deck on a virtual X screen of 1024 x 768, first as a
# newcomer sees it (no tape, no settings: its default size, 2x there, and
# STOP, PAUSE and EJECT greyed with their symbols), then at 1x; works it with
# the mouse and the keyboard as a user would, and saves pictures of the deck
# with no tape, with its output box, the open popup menu and the About box;
# then starts it with a tape file, at 1x and at 2x, and plays it with Ctrl+P:
#   screenshots.sh ZOKA ZOKA-TAPE OUTPUT-FOLDER
# Ends with "Close" (Ctrl+X), which must end the program with exit code 0.
set -euo pipefail

zoka=$1
zoka_tape=$2
out=$3

for tool in Xvfb xdotool import convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing: install the packages of scripts/install-deps.sh" >&2
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=""
zoka_pid=""
cleanup() {
  if [[ -n $zoka_pid ]] && kill -0 "$zoka_pid" 2>/dev/null; then kill "$zoka_pid"; fi
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  if [[ -n ${DISPLAY:-} ]]; then import -window root "$out/failure.png" 2>/dev/null || true; fi
  exit 1
}

# Waits up to 30 s for a command to succeed.
wait_for() {
  for _ in $(seq 300); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

# A display Xvfb chooses itself and writes to fd 3 once it listens: a number
# picked here could be held by another X server through an abstract socket
# that no lock file shows, or be picked by a second run at the same moment.
# -noreset: by default the server resets when its last client leaves, and a
# deck started during the reset can't connect.
screen_width=1024 screen_height=768
Xvfb -displayfd 3 -noreset -screen 0 ${screen_width}x${screen_height}x24 -nolisten tcp \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
display=$(head -n 1 "$work/display")
[[ $display =~ ^[0-9]+$ ]] || fail "Xvfb gave no display number: $(cat "$work/xvfb.log")"
export DISPLAY=":$display"

# A user of our own, and a tape to extract so that the output box has lines.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/start" "$work/tapes"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
head -c 6000 /dev/urandom >"$work/tapes/ALIEN"
printf 'Load "ALIEN" and press SPACE.\n' >"$work/tapes/README"
(cd "$work/tapes" && "$zoka_tape" build GAMES.TAP ALIEN README >/dev/null) || fail "zoka-tape build"
mkdir -p "$out"
rm -f "$out"/deck-*.png "$out"/failure.png

# The colour of a pixel of the screen, as "srgb(r,g,b)".
pixel() { convert "$work/screen.png" -format "%[pixel:p{$1,$2}]" info:; }

# Puts a Size into the settings, as the menu keeps it, for the next start.
conf=$XDG_CONFIG_HOME/ZOKA/ZOKA.conf
set_size() {
  sed -i '/^Size=/d' "$conf"
  printf '[General]\nSize=%s\n' "$1" >>"$conf"
}

cd "$work/start"
deck=""
find_deck() { deck=$(xdotool search --onlyvisible --name '^ZOKA 2\.1$' | head -1) && [[ -n $deck ]]; }

# Ends the copy started last with Close (Ctrl+X), which must give exit code 0.
close_deck() {
  xdotool windowfocus --sync "$deck" 2>/dev/null || true
  xdotool key ctrl+x
  local status=0
  wait_for sh -c "! kill -0 $zoka_pid" || fail "Close did not end the program"
  wait "$zoka_pid" || status=$?
  zoka_pid=""
  [[ $status == 0 ]] || fail "the program ended with exit code $status: $(cat "$work/zoka.log")"
}

# Starts the deck with ARGUMENTS and waits for it to show; sets deck_x,
# deck_y, WIDTH and HEIGHT. WHAT names it when it does not show.
start_deck() {
  local what=$1
  shift
  "$zoka" "$@" >"$work/zoka.log" 2>&1 &
  zoka_pid=$!
  wait_for find_deck || fail "$what did not show: $(cat "$work/zoka.log")"
  eval "$(xdotool getwindowgeometry --shell "$deck")"
  deck_x=$X deck_y=$Y
}

# True when a pixel's colour is a grey: its channels within 16 of each other.
is_grey() {
  local r g b
  IFS=, read -r r g b <<<"${1//[^0-9,]/}"
  local high=$((r > g ? (r > b ? r : b) : (g > b ? g : b)))
  local low=$((r < g ? (r < b ? r : b) : (g < b ? g : b)))
  ((high - low <= 16))
}

# 0. A first start, no tape: on a screen 768 pixels high the deck starts at
# 2x, centred, RECORD and PLAY on, the other three greyed, each with its
# symbol. Each key's symbol is looked at where all of it has ink (PAUSE's
# left bar) and against the key's top beside it: RECORD's red, PLAY's
# black, and on the three others a grey symbol, not the black of a symbol
# that can be used, on a top of another grey.
start_deck "the deck"
[[ $WIDTH == 250 && $HEIGHT == 466 ]] || fail "the deck at its first start is ${WIDTH}x$HEIGHT, not 2x"
[[ $deck_x == $(((screen_width - 250) / 2)) ]] || fail "the deck at 2x is at $deck_x"
sleep 0.5
import -window root "$work/screen.png"
black_symbol="srgb(26,27,31)"
for key in RECORD:10:9:srgb\(212,46,40\) PLAY:31:8:$black_symbol STOP:52:9:greyed PAUSE:73:6:greyed \
  EJECT:94:9:greyed; do
  IFS=: read -r name left symbol_x colour <<<"$key"
  symbol=$(pixel $((deck_x + (left + symbol_x) * 2)) $((deck_y + (199 + 12) * 2)))
  top=$(pixel $((deck_x + (left + 2) * 2)) $((deck_y + (199 + 2) * 2)))
  [[ $symbol != "$top" ]] || fail "$name is drawn without its symbol"
  if [[ $colour == greyed ]]; then
    is_grey "$symbol" && [[ $symbol != "$black_symbol" ]] || fail "$name's symbol is $symbol, not greyed"
  else
    [[ $symbol == "$colour" ]] || fail "$name's symbol is $symbol, not $colour"
  fi
done
convert "$work/screen.png" -crop $((250 + 16))x$((466 + 16))+$((deck_x - 8))+$((deck_y - 8)) +repage \
  "$out/deck-no-tape.png"
close_deck
# The default is not kept: only a Size the user chooses is.
! grep -q '^Size=' "$conf" || fail "the deck kept its default size"

# The rest at 1x.
set_size 1
start_deck "the deck at 1x"
[[ $WIDTH == 125 && $HEIGHT == 233 ]] || fail "the deck at 1x is ${WIDTH}x$HEIGHT"
# Centred on the screen.
[[ $deck_x == $(((screen_width - 125) / 2)) || $deck_x == $(((screen_width - 125 + 1) / 2)) ]] ||
  fail "the deck is at $deck_x"

# A point on the deck's picture, away from the keys.
on_deck() { xdotool mousemove $((deck_x + $1)) $((deck_y + $2)); }
right_click_deck() {
  on_deck 40 30
  xdotool click 3
  sleep 0.5
}

# Conversion, "Extract a .TAP file", through the keyboard.
right_click_deck
xdotool key Down Down Right Return
find_dialog() { xdotool search --onlyvisible --name '^Open' >/dev/null; }
wait_for find_dialog || fail "the open dialog did not show"
sleep 0.5
xdotool type --delay 5 "$work/tapes/GAMES.TAP"
xdotool key Return
wait_for test -s "$work/tapes/GAMES/README" || fail "extraction wrote nothing"
cmp -s "$work/tapes/GAMES/ALIEN" "$work/tapes/ALIEN" || fail "the extracted ALIEN differs"
box=""
find_box() { box=$(xdotool search --onlyvisible --name '^Output box' | head -1) && [[ -n $box ]]; }
wait_for find_box || fail "the output box did not show"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$box")"
[[ $X == $((deck_x + 125)) && $Y == "$deck_y" ]] || fail "the output box is at $X,$Y, the deck at $deck_x,$deck_y"

# 1. The deck with its output box: the log white on black.
import -window root "$work/screen.png"
[[ $(pixel $((X + 60)) $((Y + 200))) == "srgb(0,0,0)" ]] || fail "the log is not on black"
[[ $(pixel $((deck_x + 20)) $((deck_y + 210))) != "srgb(0,0,0)" ]] || fail "the RECORD key is not drawn"
convert "$work/screen.png" -crop $((125 + WIDTH + 16))x$((233 + 16))+$((deck_x - 8))+$((deck_y - 8)) +repage \
  "$out/deck-output-box.png"

# 2. The popup menu, open at Settings, Speed.
right_click_deck
xdotool key Down Down Down Right Right
sleep 0.5
import -window root "$work/screen.png"
convert "$work/screen.png" -crop 640x250+$((deck_x - 8))+$((deck_y - 8)) +repage "$out/deck-popup-menu.png"
xdotool key Escape Escape Escape
sleep 0.3

# 3. The About box: Help, About... (the last item of Help).
right_click_deck
xdotool key Down Down Down Down Right Up Return
about=""
find_about() { about=$(xdotool search --onlyvisible --name '^About ZOKA' | head -1) && [[ -n $about ]]; }
wait_for find_about || fail "the About box did not show"
sleep 0.5
import -window "$about" "$out/deck-about-box.png"
xdotool key Return  # "OK"
wait_for sh -c "! xdotool search --onlyvisible --name '^About ZOKA'" || fail "OK did not close the About box"

# Close (Ctrl+X) ends the program with exit code 0.
on_deck 62 170
xdotool click 1
[[ -f $XDG_RUNTIME_DIR/zoka/ZOKA.lock ]] || fail "no lock of the running copy"
xdotool key ctrl+x
status=0
wait_for sh -c "! kill -0 $zoka_pid" || fail "Close did not end the program"
wait "$zoka_pid" || status=$?
zoka_pid=""
[[ $status == 0 ]] || fail "the program ended with exit code $status: $(cat "$work/zoka.log")"
[[ ! -e $XDG_RUNTIME_DIR/zoka/ZOKA.lock ]] || fail "Close left the lock of the running copy"

# Started with a tape file: the tape is loaded, and Ctrl+P plays it with no
# dialog. No sound server is to be found here, so PLAY ends with a line in
# the output box once the signal is built, and no message box.
PULSE_SERVER=unix:$work/no-sound-server start_deck "the deck with a tape" "$work/tapes/GAMES.TAP"
[[ $WIDTH == 125 && $HEIGHT == 233 ]] || fail "the deck with a tape is ${WIDTH}x$HEIGHT"
sleep 0.5
import -window root "$work/screen.png"
[[ $(pixel $((deck_x + 14)) $((deck_y + 109))) == "srgb(0,128,0)" ]] || fail "no tape label on the deck"
convert "$work/screen.png" -crop 141x249+$((deck_x - 8))+$((deck_y - 8)) +repage "$out/deck-tape-loaded-1x.png"
xdotool windowfocus --sync "$deck"
xdotool key ctrl+p
find_message() { xdotool search --onlyvisible --name '^ZOKA 2\.1$' | grep -vx "$deck" >/dev/null; }
wait_for find_box || fail "the build showed no output box"
sleep 1
! find_dialog || fail "PLAY asked for a tape although one was loaded"
! find_message || fail "PLAY without a sound server showed a message box, not a line"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$box")"
import -window root "$work/screen.png"
convert "$work/screen.png" -crop $((125 + WIDTH + 16))x$((233 + 16))+$((deck_x - 8))+$((deck_y - 8)) +repage \
  "$out/deck-tape-played-1x.png"
close_deck

# Size 2x from the settings: the deck, its keys and its pictures twice as
# large, pixel for pixel.
set_size 2
start_deck "the deck at 2x" "$work/tapes/GAMES.TAP"
[[ $WIDTH == 250 && $HEIGHT == 466 ]] || fail "the deck at 2x is ${WIDTH}x$HEIGHT"
sleep 0.5
import -window root "$work/screen.png"
[[ $(pixel $((deck_x + 28)) $((deck_y + 218))) == "srgb(0,128,0)" ]] || fail "no tape label on the deck at 2x"
# Each pixel of the picture is a square of four: no colours in between.
for x in 0 2 40 100 180; do
  for y in 10 200 400 430; do
    [[ $(pixel $((deck_x + x)) $((deck_y + y))) == $(pixel $((deck_x + x + 1)) $((deck_y + y + 1))) ]] ||
      fail "the 2x deck is not drawn pixel for pixel at $x,$y"
  done
done
convert "$work/screen.png" -crop 266x482+$((deck_x - 8))+$((deck_y - 8)) +repage "$out/deck-tape-loaded-2x.png"
close_deck

pictures="deck-no-tape deck-output-box deck-popup-menu deck-about-box deck-tape-loaded-1x deck-tape-played-1x deck-tape-loaded-2x"
for picture in $pictures; do
  [[ -s $out/$picture.png ]] || fail "no $picture.png"
done
echo "Pictures in $out: $pictures"
