#!/usr/bin/env bash
# Checks dist/velmora-win64.zip (scripts/package-win64.sh): exactly the
# files a Windows user needs, in one folder; both programs 64-bit Windows
# executables and the plugin library a 64-bit Windows DLL that exports
# the one Vamp entry point; README.txt with Windows line ends and a word on
# each program, the plugins and the settings file.
set -euo pipefail
cd "$(dirname "$0")/.."
zip=${1:-dist/velmora-win64.zip}
fail() { echo "check-zip: FAIL: $*" >&2; exit 1; }
[ -f "$zip" ] || fail "no $zip; run scripts/package-win64.sh"
want=$'velmora-win64/README.txt\nvelmora-win64/assets/logo.png\nvelmora-win64/vamp/velmora.cat\nvelmora-win64/vamp/velmora.dll\nvelmora-win64/vamp/velmora.n3\nvelmora-win64/velmora-pitch.exe\nvelmora-win64/velmora.exe'
have=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
[ "$have" = "$want" ] || fail "the zip holds:"$'\n'"$have"
for exe in velmora.exe velmora-pitch.exe vamp/velmora.dll; do
  # PE32+ is "PE\0\0" at the offset in bytes 60...63, then machine 0x8664.
  unzip -p "$zip" "velmora-win64/$exe" | python3 -c '
import struct, sys
d = sys.stdin.buffer.read()
o = struct.unpack("<I", d[60:64])[0]
sys.exit(0 if d[:2] == b"MZ" and d[o:o + 4] == b"PE\0\0" and struct.unpack("<H", d[o + 4:o + 6])[0] == 0x8664 else 1)
' || fail "$exe is not a 64-bit Windows executable"
done
exports=$(unzip -p "$zip" velmora-win64/vamp/velmora.dll >"${TMPDIR:-/tmp}/check-zip-$$.dll" &&
  x86_64-w64-mingw32-objdump -p "${TMPDIR:-/tmp}/check-zip-$$.dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^\s*\[ *[0-9]*\] //p'; rm -f "${TMPDIR:-/tmp}/check-zip-$$.dll")
[ "$exports" = vampGetPluginDescriptor ] || fail "velmora.dll exports: $exports"

readme=$(unzip -p "$zip" velmora-win64/README.txt)
[ "$(printf '%s' "$readme" | grep -c $'\r$')" = "$(printf '%s\n' "$readme" | wc -l)" ] || fail "README.txt has Unix line ends"
for word in velmora.exe velmora-pitch.exe velmora.conf 'axis = semitone' velmora.dll 'Vamp Plugins'; do
  grep -qF "$word" <<<"$readme" || fail "README.txt says nothing of $word"
done
echo "check-zip: ok: $(unzip -Z1 "$zip" | grep -vc '/$') files: both programs and the plugin library (PE32+, x86-64; the DLL exports vampGetPluginDescriptor alone), the logo, README.txt"
