#!/usr/bin/env bash
# Makes sure the Debian packages a task needs are installed.
#   scripts/deps.sh start   what building and starting the viewer needs
#   scripts/deps.sh test    what building and running every test needs
#   scripts/deps.sh web     what building and serving the browser build needs
#   scripts/deps.sh python  what the Python module and its example picture need
#   scripts/deps.sh bench   also the peers the on-demand benchmarks measure
#                           against (tools/bench_pitch.sh, tools/bench_accuracy.sh)
# As root it installs what is missing with apt-get; otherwise it prints the
# exact command to run and fails. When everything is there it only asks dpkg.
set -euo pipefail

build=(cmake ninja-build g++ pkg-config libgtest-dev libbenchmark-dev libsdl2-dev libasound2-dev zlib1g-dev
       libsndfile1-dev libsoxr-dev vamp-plugin-sdk)
start=("${build[@]}" zenity)
test=("${build[@]}" zenity clang clang-format libclang-rt-14-dev xvfb xdotool xclip x11-utils imagemagick sox
      g++-mingw-w64-x86-64-posix wine wine64 zip unzip python3 dpkg-dev desktop-file-utils lintian
      emscripten node-acorn chromium nodejs python3-numpy parallel praat opus-tools lame libsox-fmt-mp3
      pybind11-dev python3-dev python3-venv python3-setuptools python3-pytest vamp-examples)
web=("${build[@]}" emscripten node-acorn python3)
python=("${build[@]}" pybind11-dev python3-dev python3-venv python3-setuptools python3-pytest python3-numpy
        python3-matplotlib)
bench=("${test[@]}" aubio-tools espeak-ng time fluidsynth musescore-general-soundfont timgm6mb-soundfont
       asterisk-core-sounds-en-wav asterisk-core-sounds-es-wav asterisk-core-sounds-fr-wav
       asterisk-core-sounds-it-wav asterisk-core-sounds-ru-wav asterisk-prompt-es-co asterisk-prompt-fr-armelle
       asterisk-prompt-it-menardi-wav python3-matplotlib)

case "${1:-}" in
  start) wanted=("${start[@]}") ;;
  test) wanted=("${test[@]}") ;;
  web) wanted=("${web[@]}") ;;
  python) wanted=("${python[@]}") ;;
  bench) wanted=("${bench[@]}") ;;
  *) echo "usage: $0 start|test|web|python|bench" >&2; exit 2 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing Debian packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
