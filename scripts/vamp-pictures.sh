#!/usr/bin/env bash
# On demand, outside the test command: Sonic Visualiser loads the built
# Vamp plugins and draws velmora:accurate's frequency track over its
# melodic-range spectrogram, on a private X server; the window's picture
# goes to docs/vamp-sonic-visualiser.png. The sound is made here with sox:
# a sawtooth gliding up a fifth and back with a pause between, so that the
# picture shows a voiced track, its gap and the harmonics above it.
#
# Sonic Visualiser is driven over its Open Sound Control port (the one it
# names on standard error once network use is allowed, which the private
# settings file below does, so no first-run dialog opens): /add for the
# spectrogram, /transform for the plugin with its defaults.
#   scripts/vamp-pictures.sh
# Needs sonic-visualiser and liblo-tools (oscsend) besides the test
# packages; as root it installs them (a large Qt install).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. "$root/host/e2e_lib.sh"

for pkg in sonic-visualiser liblo-tools; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    if [ "$(id -u)" -eq 0 ]; then
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$pkg"
    else
      echo "vamp-pictures: needs $pkg: sudo apt-get install -y $pkg" >&2
      exit 1
    fi
  fi
done
cmake --preset default >/dev/null
cmake --build --preset default --target velmora_vamp >/dev/null

e2e_begin vamp-pictures
sound=$work/glide.wav
sox -n -r 44100 -b 16 -c 1 "$work/up.wav" synth 2.5 sawtooth 196-294 vol 0.4
sox -n -r 44100 -b 16 -c 1 "$work/rest.wav" synth 0.6 whitenoise vol 0.002
sox -n -r 44100 -b 16 -c 1 "$work/down.wav" synth 2.5 sawtooth 294-196 vol 0.4
sox "$work/up.wav" "$work/rest.wav" "$work/down.wav" "$sound"

home=$work/home
mkdir -p "$home/.config/sonic-visualiser"
printf '[Preferences]\nnetwork-permission-4.5.1=true\n' >"$home/.config/sonic-visualiser/Sonic Visualiser.conf"

Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY
HOME=$home VAMP_PATH=$root/build/default/vamp sonic-visualiser "$sound" >"$work/viewer.log" 2>&1 &
viewer_pid=$!
osc_port() { sed -n 's|.*Base OSC URL is osc.udp://[^:]*:\([0-9]*\)/.*|\1|p' "$work/viewer.log" | head -1; }
has_port() { [ -n "$(osc_port)" ]; }
wait_for 30 has_port || fail "Sonic Visualiser named no OSC port"
port=$(osc_port)
wait_for 20 xdotool search --onlyvisible --name "Sonic Visualiser: " || fail "no Sonic Visualiser window"
wid=$(xdotool search --onlyvisible --name "Sonic Visualiser: " | head -1)
send() { oscsend localhost "$port" "$@"; sleep 1; }
send /resize ii 1400 900
send /add s melodicrange
send /transform s vamp:velmora:accurate:frequency
# Frames per pixel for the whole sound across the pane, the view centred
# on the playhead, put at the sound's middle.
send /zoom f 260
send /jump f 2.8
wait_for 20 grep -q "Adding model" "$work/viewer.log" || fail "the transform made no model"
sleep 3
mkdir -p docs
import -window "$wid" docs/vamp-sonic-visualiser.png
say "docs/vamp-sonic-visualiser.png: $(identify -format '%wx%h' docs/vamp-sonic-visualiser.png)"
