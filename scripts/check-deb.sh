#!/usr/bin/env bash
# Checks dist/velmora_*.deb (scripts/package-deb.sh) the way a desktop uses
# it, without installing it on this machine:
#   - unpacked with dpkg-deb -x into a scratch root, every file the menu
#     entry names is where it says: the program of Exec= on the PATH in
#     usr/bin and leading to the viewer with assets/logo.png beside it, an
#     icon for Icon= at each size, velmora-pitch and velmora-headless;
#   - the entry passes desktop-file-validate and offers audio/wav;
#   - lintian, Debian's own check of a package, finds no error and no
#     warning (a man page for each program, compressed, the copyright file
#     and the changelog, a maintainer address);
#   - the installed velmora-pitch and velmora-headless run, and a Vamp host
#     finds both plugins of the installed plugin library;
#   - the installed viewer, started the way Exec=velmora %f starts it (a
#     WAV file as its one argument, here relative to the shell's folder),
#     opens a window titled "Velmora" on a private X server, analyses the
#     file and offers "Play".
#   scripts/check-deb.sh [PACKAGE.deb]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. "$root/host/e2e_lib.sh"
deb=${1:-$(ls -t dist/velmora_*.deb 2>/dev/null | head -1)}
[ -n "$deb" ] && [ -f "$deb" ] || { echo "check-deb: no package; run scripts/package-deb.sh" >&2; exit 1; }

e2e_begin check-deb

# ---- unpacked: the files the entry names ---------------------------------------
dest=$work/root
dpkg-deb -x "$deb" "$dest"
entry=$dest/usr/share/applications/velmora.desktop
[ -f "$entry" ] || fail "no usr/share/applications/velmora.desktop"
key() { sed -n "s/^$1=//p" "$entry" | head -1; }
exec_line=$(key Exec)
[ "$exec_line" = "velmora %f" ] || fail "Exec=$exec_line"
program=$dest/usr/bin/${exec_line%% *}
[ -x "$program" ] || fail "Exec names ${exec_line%% *}, not in usr/bin"
viewer=$(readlink -f "$program")
case $viewer in "$dest"/*) ;; *) fail "usr/bin/velmora leads out of the package: $viewer" ;; esac
[ -f "$(dirname "$viewer")/assets/logo.png" ] || fail "no assets/logo.png beside ${viewer#"$dest"}"
# Width and height from a PNG's header.
png_size() { python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); assert d[:8]==b"\x89PNG\r\n\x1a\n"; print(*struct.unpack(">II", d[16:24]))' "$1"; }
icon=$(key Icon)
for size in 48 128 256; do
  png=$dest/usr/share/icons/hicolor/${size}x$size/apps/$icon.png
  [ -f "$png" ] || fail "no $size px icon for Icon=$icon"
  [ "$(png_size "$png")" = "$size $size" ] || fail "the $size px icon is $(png_size "$png")"
done
for tool in velmora-pitch velmora-headless; do [ -x "$dest/usr/bin/$tool" ] || fail "no usr/bin/$tool"; done
for page in velmora velmora-pitch velmora-headless; do
  man=$dest/usr/share/man/man1/$page.1.gz
  [ -f "$man" ] || fail "no usr/share/man/man1/$page.1.gz"
  title=$(echo "$page" | tr a-z A-Z)
  gzip -dc "$man" | grep -q "^\.TH $title 1 " || fail "$page.1.gz is not the man page of $page"
done
key MimeType | grep -q 'audio/wav;' && key MimeType | grep -q 'audio/x-wav;' || fail "MimeType=$(key MimeType)"
desktop-file-validate "$entry" || fail "desktop-file-validate"
say "ok: $(dpkg-deb -c "$deb" | wc -l) entries; Exec, Icon (48, 128, 256 px), the viewer's assets, both tools and the three man pages in place; the entry validates"

# ---- lintian ----------------------------------------------------------------------
# Root gets a line of advice that is no finding of the package's.
if ! lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1; then
  fail "lintian:"$'\n'"$(grep -v 'running with root privileges' "$work/lintian.txt")"
fi
say "ok: lintian finds no error and no warning"

# ---- the command-line programs ---------------------------------------------------
mkdir -p "$work/music"
sox -n -r 44100 -b 16 -c 1 "$work/music/take 1.wav" synth 2 sawtooth 110-220 vol 0.5
lines=$("$dest/usr/bin/velmora-pitch" "$work/music/take 1.wav" | wc -l)
[ "$lines" -gt 300 ] || fail "velmora-pitch printed $lines lines"
"$dest/usr/bin/velmora-headless" -s 1000x640 -C "$(dirname "$viewer")" "$work/music/take 1.wav" "$work/shot.png" \
  >/dev/null || fail "velmora-headless"
say "ok: velmora-pitch printed $lines lines; velmora-headless drew the viewer"
vamp=$dest/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/vamp
for file in velmora.so velmora.cat velmora.n3; do [ -f "$vamp/$file" ] || fail "no ${vamp#"$dest"}/$file"; done
ids=$(VAMP_PATH=$vamp vamp-simple-host --list-ids | sort | tr '\n' ' ')
[ "$ids" = "vamp:velmora:accurate vamp:velmora:cepstrum " ] || fail "vamp-simple-host lists: $ids"
points=$(VAMP_PATH=$vamp vamp-simple-host velmora:accurate "$work/music/take 1.wav" 2>/dev/null | grep -c ':')
[ "$points" -gt 300 ] || fail "the installed plugin gave $points points"
say "ok: the Vamp plugins in ${vamp#"$dest"} ($ids); velmora:accurate gave $points points"

# ---- the viewer as the menu starts it ----------------------------------------------
Xvfb -displayfd 3 -screen 0 2000x1280x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"  # it starts in a fraction of a second
export DISPLAY=":$(cat "$work/display")" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$work/config
unset WAYLAND_DISPLAY
(cd "$work/music" && exec "$program" "take 1.wav") >"$work/viewer.log" 2>&1 &
viewer_pid=$!
# Each bound below is many times what its step takes, and only ends a broken run.
wait_for 15 xdotool search --onlyvisible --name '^Velmora$' || fail "no window titled Velmora"
wid=$(xdotool search --onlyvisible --name '^Velmora$' | head -1)
# "Play" appears beside "Open Wav" once the file is analysed (as in host/sdl/e2e.sh).
read -r logo_w logo_h < <(png_size "$(dirname "$viewer")/assets/logo.png")
play_x0=$((logo_w + 5 + 96 + 5))
play_shown() {
  shot "$wid" "$work/window.ppm"
  [ "$(image ink "$work/window.ppm" 0 "$logo_h" 975 600)" -gt 1000 ] &&
    [ "$(image ink "$work/window.ppm" "$play_x0" $((logo_h - 32)) $((play_x0 + 95)) $((logo_h - 1)))" -gt 200 ]
}
wait_for 20 play_shown || fail "the installed viewer did not show the analysed file"
kill -TERM "$viewer_pid"
wait_for 15 sh -c "! kill -0 $viewer_pid" || fail "SIGTERM did not end the viewer"
viewer_pid=
say "ok: velmora \"take 1.wav\" (Exec=velmora %f) opened its window and analysed the file"
say "all passed"
