#!/usr/bin/env bash
# Builds the Debian packages from the build folder, unpacks them into a throw-away root and runs
# the programs from there; then shows what lintian says about them.
#   scripts/test-packages.sh [BUILD_DIR]
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/packages" >"$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
shopt -s nullglob
debs=("$work"/packages/*.deb)
[ "${#debs[@]}" -eq 2 ] || { echo "expected two packages, found ${#debs[@]}" >&2; exit 1; }

root="$work/root"
for deb in "${debs[@]}"; do
  echo "== $(dpkg-deb --field "$deb" Package) $(dpkg-deb --field "$deb" Version)"
  dpkg-deb --field "$deb" Depends | fold -s -w 100
  dpkg -x "$deb" "$root"
done

for file in usr/bin/kestrova usr/bin/kestrova-cli usr/bin/kestrova-server \
            usr/share/applications/app.kestrova.Kestrova.desktop \
            usr/share/metainfo/app.kestrova.Kestrova.metainfo.xml \
            usr/share/icons/hicolor/scalable/apps/kestrova.svg \
            usr/share/icons/hicolor/256x256/apps/kestrova.png \
            usr/share/man/man1/kestrova.1.gz usr/share/man/man1/kestrova-cli.1.gz \
            usr/share/man/man1/kestrova-server.1.gz \
            lib/systemd/system/kestrova-server.service etc/default/kestrova-server; do
  [ -e "$root/$file" ] || { echo "missing from the packages: /$file" >&2; exit 1; }
done

"$root/usr/bin/kestrova-cli" --help | head -1
"$root/usr/bin/kestrova-server" --help | head -1
"$root/usr/bin/kestrova-server" --version
QT_QPA_PLATFORM=offscreen "$root/usr/bin/kestrova" --version
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/app.kestrova.Kestrova.desktop"
fi

if command -v lintian >/dev/null; then
  echo "== lintian"
  lintian --tag-display-limit 0 "${debs[@]}" || true
fi
echo "packages install and run"
