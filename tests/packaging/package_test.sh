#!/usr/bin/env bash
# Builds the Debian package of this build tree, unpacks it into a scratch
# root with dpkg -x and runs the unpacked baselift-cli from there.
# Usage: package_test.sh BUILD_DIR VERSION WITH_GUI(ON|OFF)
set -euo pipefail
build=$1 version=$2 gui=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "package_test: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $scratch/out"
deb=${debs[0]}

# The dependencies were computed from the programs' libraries.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsqlite3-0 libicu libc6 libcrypto++; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
[ "$gui" = ON ] && { [[ $depends == *libqt6widgets6* ]] || fail "Depends lacks libqt6widgets6: $depends"; }
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"

root=$scratch/root
dpkg -x "$deb" "$root"
expected=(usr/bin/baselift-cli usr/share/man/man1/baselift-cli.1.gz
          usr/share/bash-completion/completions/baselift-cli
          usr/share/doc/baselift/copyright usr/share/doc/baselift/changelog.gz)
[ "$gui" = ON ] && expected+=(usr/bin/baselift usr/share/man/man1/baselift.1.gz usr/share/applications/baselift.desktop
                             usr/share/mime/packages/baselift.xml
                             usr/share/metainfo/io.github.baselift.Baselift.metainfo.xml
                             usr/share/icons/hicolor/48x48/apps/baselift.png
                             usr/share/icons/hicolor/256x256/apps/baselift.png
                             usr/share/icons/hicolor/scalable/apps/baselift.svg)
for f in "${expected[@]}"; do [ -s "$root/$f" ] || fail "the package lacks $f"; done
if [ "$gui" = ON ]; then
  grep -qx 'Exec=baselift %f' "$root/usr/share/applications/baselift.desktop" || fail "desktop file: no Exec line"
  grep -q 'application/x-baselift-bbpn' "$root/usr/share/applications/baselift.desktop" || fail "desktop file: no MIME type"
  appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.baselift.Baselift.metainfo.xml" \
    >"$scratch/appstream.log" 2>&1 || { cat "$scratch/appstream.log" >&2; fail "the AppStream metainfo is not valid"; }
fi
gzip -t "$root/usr/share/man/man1/baselift-cli.1.gz" || fail "the man page is not gzip"
gzip -t "$root/usr/share/doc/baselift/changelog.gz" || fail "the changelog is not gzip"
head -1 "$root/usr/share/doc/baselift/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
if [ "$gui" = ON ]; then
  # The window's man page covers the partial file, the read-only source, the
  # stop signals' exit codes and the skipped players.
  man_text=$(zcat "$root/usr/share/man/man1/baselift.1.gz")
  for topic in 'PARTIAL FILE' 'ONLY READ' '130, 143' 'SKIPPED PLAYERS'; do
    [[ $man_text == *"$topic"* ]] || fail "baselift(1) lacks \"$topic\""
  done
  grep -q '<p xml:lang="ru">' "$root/usr/share/metainfo/io.github.baselift.Baselift.metainfo.xml" ||
    fail "the AppStream metainfo has no Russian description"
fi
# lintian, where installed, finds no error in the package.
if command -v lintian >/dev/null; then
  lintian --no-tag-display-limit "$deb" >"$scratch/lintian.log" 2>&1 || true
  if grep -q '^E: ' "$scratch/lintian.log"; then grep '^E: ' "$scratch/lintian.log" >&2; fail "lintian reports errors"; fi
fi
bash -n "$root/usr/share/bash-completion/completions/baselift-cli" || fail "the completion script does not parse"

# The unpacked program runs from the scratch root, with no path into the build tree.
out=$(cd / && env -i PATH=/usr/bin:/bin "$root/usr/bin/baselift-cli" --version)
[ "$out" = "baselift-cli $version" ] || fail "--version printed '$out'"
if readelf -d "$root/usr/bin/baselift-cli" | grep -qE 'R(UN)?PATH'; then fail "the installed program keeps a run path"; fi
echo "package_test: $(basename "$deb") installs and runs"
