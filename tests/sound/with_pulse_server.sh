#!/usr/bin/env bash
# Runs a command against a private, headless PulseAudio server whose null
# sink runs at 44100 Hz, so that what is played can be recorded back sample
# for sample: its monitor, remapped as the source "zoka_src", is the default
# input. The sink never rewinds: a sound card takes back what it had not
# played yet when a stream starts or pauses, but the monitor has passed it
# on already, and would show samples twice or not at all. The server lives in WORK_DIR and is stopped when the command ends.
#
#   with_pulse_server.sh WORK_DIR COMMAND [ARGUMENT...]
#
# The command finds in ZOKA_PULSE_KILL a command line that stops the server,
# and in ZOKA_PULSE_START_AGAIN one that starts the same server again, for
# the tests of a server that goes away; both work from a test that gives
# itself a runtime folder of its own. ZOKA_PULSE_PID_FILE names the file
# that holds the server's process id.
#
# Exits with 77 (the test counts as skipped) when PulseAudio is not
# installed; scripts/install-deps.sh installs it.
set -euo pipefail

start_server() {
  pulseaudio --daemonize=yes --system=false --exit-idle-time=-1 --disallow-exit -n \
    --log-target=file:"$1/pulse.log" \
    --load="module-native-protocol-unix" \
    --load="module-null-sink sink_name=zoka_sink rate=44100 channels=2 norewinds=1" \
    --load="module-remap-source master=zoka_sink.monitor source_name=zoka_src"
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  if ! pactl info >/dev/null 2>&1; then
    echo "The test sound server did not start; its log:"
    cat "$1/pulse.log" 2>/dev/null || true
    return 1
  fi
  pactl set-default-sink zoka_sink
  pactl set-default-source zoka_src
}

# Started again from a test, in the environment this script gave it.
if [[ ${1:-} == --start-again ]]; then
  start_server "$2"
  exit
fi

work=$1
shift
for tool in pulseaudio pactl parec paplay; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: the sound tests need PulseAudio ($tool is missing; install pulseaudio and pulseaudio-utils)"
    exit 77
  fi
done

# A server left behind by a run that was killed goes first.
if [[ -d $work/xdg ]]; then
  XDG_RUNTIME_DIR=$work/xdg pulseaudio --kill 2>/dev/null || true
fi
rm -rf "$work"
mkdir -p "$work/config"
runtime=$work/xdg
# The server's socket path must fit in 108 bytes; a deep build folder gets
# a short runtime folder of its own.
if ((${#runtime} > 80)); then
  runtime=$(mktemp -d /tmp/zoka-pulse.XXXXXX)
  ln -s "$runtime" "$work/xdg"
else
  mkdir -p "$runtime"
fi
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime XDG_CONFIG_HOME=$work/config
unset PULSE_SERVER PULSE_SINK PULSE_SOURCE

keepalive=""
cleanup() {
  if [[ -n $keepalive ]]; then
    kill "$keepalive" 2>/dev/null || true
    wait "$keepalive" 2>/dev/null || true
  fi
  pulseaudio --kill 2>/dev/null || true
  if [[ $XDG_RUNTIME_DIR == /tmp/zoka-pulse.* ]]; then
    rm -rf "$XDG_RUNTIME_DIR"
  fi
}
trap cleanup EXIT

start_server "$work"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export ZOKA_PULSE_KILL="env XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR XDG_CONFIG_HOME=$XDG_CONFIG_HOME pulseaudio --kill"
export ZOKA_PULSE_START_AGAIN="env XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR XDG_CONFIG_HOME=$XDG_CONFIG_HOME \
bash $here/with_pulse_server.sh --start-again $work"
# The server's process, for the tests that stop it where it stands.
export ZOKA_PULSE_PID_FILE=$XDG_RUNTIME_DIR/pulse/pid
# Clients find the server even when a test gives itself a runtime folder
# of its own.
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
if [[ -f $XDG_CONFIG_HOME/pulse/cookie ]]; then
  export PULSE_COOKIE=$XDG_CONFIG_HOME/pulse/cookie
fi
# An idle null sink holds back the first recorded data for up to 2 s; a
# reader on its monitor keeps it running.
parec --latency-msec=10 -d zoka_sink.monitor >/dev/null 2>&1 &
keepalive=$!

status=0
"$@" || status=$?
exit "$status"
