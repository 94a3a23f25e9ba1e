#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks the installed tree as a user's system
# would see it; then builds the Debian package. Arguments: the build directory, the version,
# then the help documents and sample files as installed under share/varnel (help/NAME.html,
# sample/...).
set -euo pipefail
build=$1
version=$2
shift 2
shared=("$@")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage/root" cmake --install "$build" --prefix /usr > /dev/null
root="$stage/root/usr"
expected=(
  bin/varnel bin/varnel-cli
  share/applications/org.varnel.Varnel.desktop
  share/metainfo/org.varnel.Varnel.metainfo.xml
  share/icons/hicolor/scalable/apps/org.varnel.Varnel.svg
  share/man/man1/varnel.1 share/man/man1/varnel-cli.1
  "${shared[@]/#/share/varnel/}"
  share/bash-completion/completions/varnel-cli
  share/varnel/maps/ne_110m_land.geojson share/varnel/maps/ne_50m_land.geojson
  share/varnel/maps/ne_110m_admin_0_boundary_lines_land.geojson
  share/varnel/maps/ne_50m_admin_0_boundary_lines_land.geojson share/varnel/maps/PROVENANCE.md
  share/varnel/regions/IPCC-WGI-reference-regions-v4.geojson share/varnel/regions/PROVENANCE.md
  share/varnel/countries/ghcnm-countries.txt share/varnel/countries/PROVENANCE.md
)
for file in "${expected[@]}"; do
  [[ -f "$root/$file" ]] || { echo "not installed: $file" >&2; exit 1; }
done
[[ -x "$root/bin/varnel" && -x "$root/bin/varnel-cli" ]] || { echo "programs not executable" >&2; exit 1; }

# The installed programs say the version CMake holds, without a display or settings.
[[ "$("$root/bin/varnel-cli" --version)" == "varnel-cli $version" ]] || { echo "varnel-cli --version" >&2; exit 1; }
[[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/bin/varnel" --version)" == "varnel $version" ]] || { echo "varnel --version" >&2; exit 1; }

# The help the Help menu finds beside an installed program.
grep -q "<title>" "$root/share/varnel/help/Varnel.html"
grep -q "$version" "$root/share/metainfo/org.varnel.Varnel.metainfo.xml"

if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$root/share/applications/org.varnel.Varnel.desktop"
fi
if command -v appstreamcli > /dev/null; then
  appstreamcli validate --no-net "$root/share/metainfo/org.varnel.Varnel.metainfo.xml" > /dev/null
fi
# (Listings are read whole before they are searched: grep -q stopping early would break the pipe.)
if command -v man > /dev/null; then
  page=$(MANWIDTH=80 man -l "$root/share/man/man1/varnel-cli.1" 2> /dev/null)
  grep -q "EXIT STATUS" <<< "$page" || { echo "manual page" >&2; exit 1; }
fi
# The manual pages name the folders of the prefix they were installed under.
page=$(cat "$root/share/man/man1/varnel.1")
grep -q "/usr/share/varnel/help/" <<< "$page" || { echo "manual page prefix" >&2; exit 1; }
! grep -q "@VARNEL_DATADIR@" <<< "$page" || { echo "manual page not configured" >&2; exit 1; }
# The desktop menu starts the program in a folder of the user's own.
grep -q "^Exec=varnel --desktop$" "$root/share/applications/org.varnel.Varnel.desktop" ||
  { echo "desktop entry Exec" >&2; exit 1; }
# The sample the installed program copies works where it is copied to.
work=$(mktemp -d -p "$stage")
cp -r "$root/share/varnel/sample/." "$work"
(cd "$work" && "$root/bin/varnel-cli" ghcn2 country --name Canada --code 403 --quiet > out.txt)
grep -q "^4 stations written to 20 files in " "$work/out.txt" || { echo "sample search" >&2; exit 1; }
bash -n "$root/share/bash-completion/completions/varnel-cli"
# The installed varnel-cli draws its maps over the land installed beside it.
(cd "$work" && "$root/bin/varnel-cli" ghcn2 country --name Canada --code 403 --quiet --map canada.svg \
  > /dev/null 2> map.err)
[[ ! -s "$work/map.err" ]] && grep -q 'class="land"' "$work/canada.svg" || { echo "map with land" >&2; exit 1; }
# The installed varnel-cli searches the AR6 regions installed beside it.
(cd "$work" && "$root/bin/varnel-cli" ghcn4 region --name Europe --ar6 WCE --quiet > region.txt)
grep -q "^3 stations written to 7 files in " "$work/region.txt" || { echo "region search" >&2; exit 1; }

# The Debian package: built from the same install, depending on Qt 6's runtime packages.
if command -v dpkg-deb > /dev/null; then
  (cd "$stage" && cpack -G DEB --config "$build/CPackConfig.cmake" > cpack.log 2>&1) ||
    { cat "$stage/cpack.log" >&2; exit 1; }
  deb=$(ls "$stage"/varnel_*.deb)
  [[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || { echo "package version" >&2; exit 1; }
  depends=$(dpkg-deb -f "$deb" Depends)
  for package in libqt6widgets6 fonts-liberation; do
    grep -q "$package" <<< "$depends" || { echo "package depends: $package" >&2; exit 1; }
  done
  content=$(dpkg-deb -c "$deb")
  for file in usr/share/varnel/help/Varnel.html usr/share/varnel/sample/GHCN2.ini \
    usr/share/bash-completion/completions/varnel-cli usr/share/varnel/maps/ne_110m_land.geojson \
    usr/share/varnel/regions/IPCC-WGI-reference-regions-v4.geojson; do
    grep -q "$file" <<< "$content" || { echo "package content: $file" >&2; exit 1; }
  done
fi
echo "installed tree and package checked"
