#!/usr/bin/env bash
# Makes dist/velmora_VERSION_ARCH.deb (amd64 on this machine) from a Linux
# build: `cmake --install` into a staging root under /usr (the layout is
# cmake/install.cmake's), stripped, with a control file whose Depends come
# from dpkg-shlibdeps, i.e. from the libraries the programs link, and what
# Debian wants of every package: the man pages compressed, the copyright
# file (packaging/copyright) and a changelog in usr/share/doc/velmora/, and
# the md5sums of its files. The Vamp plugin library goes where Debian's
# Vamp hosts look, /usr/lib/<multiarch>/vamp/.
#
# Its maintainer is whoever builds it: DEBFULLNAME and DEBEMAIL as Debian's
# own tools read them, else the name and address git commits under here.
#   scripts/package-deb.sh                                builds in build/default
#   VELMORA_BUILD_DIR=build/x scripts/package-deb.sh      uses another build tree
# scripts/check-deb.sh checks what it made.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELMORA_BUILD_DIR:-build/default}
if [ "$build" = build/default ]; then cmake --preset default >/dev/null; fi
cmake --build "$build" -j "$(nproc)" --target velmora velmora-pitch velmora-headless velmora_vamp >/dev/null

version=$(sed -n 's/^project(velmora VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package-deb: no VERSION in CMakeLists.txt's project()" >&2; exit 1; }
arch=$(dpkg --print-architecture)
name=${DEBFULLNAME:-$(git config user.name 2>/dev/null || true)}
email=${DEBEMAIL:-$(git config user.email 2>/dev/null || true)}
[ -n "$name" ] && [ -n "$email" ] ||
  { echo "package-deb: no maintainer: set DEBFULLNAME and DEBEMAIL (or git's user.name and user.email)" >&2; exit 1; }
maintainer="$name <$email>"
# The changelog's date is the last commit's, so that the same sources make
# the same package.
date=$(git log -1 --format=%aD 2>/dev/null || date -R)
commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/root
DESTDIR=$root cmake --install "$build" --prefix /usr --strip >/dev/null
gzip -9n "$root"/usr/share/man/man1/*.1
doc=$root/usr/share/doc/velmora
mkdir -p "$doc"
cp packaging/copyright "$doc/copyright"
cat >"$stage/changelog" <<CHANGELOG
velmora ($version) unstable; urgency=medium

  * Built from the sources at commit $commit.

 -- $maintainer  $date
CHANGELOG
gzip -9n -c "$stage/changelog" >"$doc/changelog.gz"

# dpkg-shlibdeps reads debian/control of the folder it runs in.
mkdir -p "$stage/debian"
printf 'Source: velmora\n\nPackage: velmora\nArchitecture: any\n' >"$stage/debian/control"
depends=$(cd "$stage" && dpkg-shlibdeps -O -e root/usr/lib/velmora/velmora -e root/usr/bin/velmora-pitch \
  -e root/usr/bin/velmora-headless -e "root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/vamp/velmora.so" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "package-deb: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
size=$(du -sk "$root" | cut -f1)

mkdir -p "$root/DEBIAN"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
cat >"$root/DEBIAN/control" <<CONTROL
Package: velmora
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $size
Depends: $depends
Recommends: zenity
Section: sound
Priority: optional
Description: pitch viewer for WAV recordings
 Velmora opens a WAV file (16-bit PCM, 44100 Hz), estimates its pitch frame
 by frame and plots the track against the notes from C2 to D6, on a linear
 or a semitone axis, and plays the sound with a cursor that follows it.
 velmora-pitch prints the same pitch track as CSV; velmora-headless draws
 the viewer into an image file. A Vamp plugin library puts the same pitch
 methods into Vamp hosts such as Sonic Visualiser and Audacity.
CONTROL

mkdir -p dist
out=dist/velmora_${version}_${arch}.deb
rm -f "$out"
dpkg-deb --root-owner-group -Zxz --build "$root" "$out" >/dev/null
echo "$out:"
dpkg-deb -c "$out" | awk '{print "  " $6 ($7 ? " " $7 " " $8 : "")}'
