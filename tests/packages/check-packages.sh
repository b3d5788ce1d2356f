#!/usr/bin/env bash
# Checks what scripts/package made: each package's metadata and contents, and
# that each one's tool describes a sample from the unpacked package alone.
#   - the Debian package: unpacked with dpkg-deb -x (not installed), its /usr
#     checked as an installed tree (tests/install/check-installed-tree.sh);
#   - the Windows zip: unpacked, every DLL that its modules import either in
#     the zip or Windows' own, and its tool run from its own folder under
#     wine in a fresh prefix, with WINEPATH unset, so that nothing outside
#     the zip can serve it.
# Runs from the source folder.
#   check-packages.sh PACKAGE_DIR VERSION
set -uo pipefail
packages=$(realpath "$1") version=$2
here=$(realpath "$(dirname "$0")")
sample=samples/h264_aac.ts
expected=tests/tools/expected/h264_aac.ts.json
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

deb="$packages/tsdemux_${version}_i386.deb"
if [ ! -f "$deb" ]; then
  fail "no $deb"
else
  [ "$(dpkg-deb -f "$deb" Package)" = tsdemux ] || fail "the package is not named tsdemux"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
  [ "$(dpkg-deb -f "$deb" Architecture)" = i386 ] || fail "the package is not for i386"
  depends=$(dpkg-deb -f "$deb" Depends)
  names=" $(sed -E 's/ \([^)]*\)//g; s/,//g' <<<"$depends") "
  for want in libdvbpsi10 libstdc++6 libc6; do
    [[ "$names" == *" $want "* ]] || fail "Depends lacks $want: $depends"
  done
  # gcc -m32 links the amd64 package's 32-bit runtime; an i386 package cannot depend on it.
  ! grep -q lib32 <<<"$depends" || fail "Depends names an amd64 package: $depends"
  dpkg-deb -x "$deb" "$work/deb" || fail "dpkg-deb -x failed"
  extra=$(cd "$work/deb" && find . -mindepth 1 -maxdepth 1 ! -name usr)
  [ -z "$extra" ] || fail "the package installs outside /usr: $extra"
  "$here/../install/check-installed-tree.sh" "$work/deb/usr" "$version" "$sample" "$expected" || fail "the Debian package's tree"
fi

zip="$packages/tsdemux-${version}-win32.zip"
if [ ! -f "$zip" ]; then
  fail "no $zip"
else
  mkdir "$work/zip"
  (cd "$work/zip" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
  top="$work/zip/tsdemux-${version}-win32"
  for file in tsdemux.exe tsplugin.dll libtshost.dll libdvbpsi-10.dll README.md host-guide.md third-party-notices.md \
    licenses/libdvbpsi/LGPL-2.1 licenses/libdvbpsi/copyright licenses/mingw-w64/copyright \
    licenses/gcc-runtime/copyright include/tsdemux/abi/boundary.h include/tsdemux/abi/host_records.h \
    include/tsdemux/abi/host_libraries.h; do
    [ -e "$top/$file" ] || fail "the zip has no $file"
  done
  ls "$top"/source/libdvbpsi/libdvbpsi_*.dsc "$top"/source/libdvbpsi/libdvbpsi_*.orig.tar.* >/dev/null 2>&1 ||
    fail "the zip lacks libdvbpsi's source package"
  extra=$(cd "$top" && find . -type f \( -name '*test*' -o -name '*.a' \) | tr '\n' ' ')
  [ -z "$extra" ] || fail "files that do not belong in the zip: $extra"

  for module in "$top"/*.exe "$top"/*.dll; do
    while read -r dll; do
      [ -e "$top/$dll" ] && continue
      case "$(tr 'A-Z' 'a-z' <<<"$dll")" in
        kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | ws2_32.dll | shell32.dll | version.dll) ;;
        *) fail "$(basename "$module") imports $dll, which neither the zip nor Windows has" ;;
      esac
    done < <(i686-w64-mingw32-objdump -p "$module" | sed -n 's/^[[:space:]]*DLL Name: //p')
  done

  for header in boundary.h host_records.h host_libraries.h; do
    echo "#include \"abi/$header\"" | i686-w64-mingw32-g++-posix -std=c++17 -Wall -Wextra -Werror -fsyntax-only \
      -I "$top/include/tsdemux" -x c++ - 2>&1 || fail "abi/$header does not compile on its own for Windows"
  done

  # A fresh prefix holds only wine's own DLLs. The messages of wine setting
  # it up go to standard error.
  windows() { env -u WINEPATH "$here/../windows/wine-run.sh" "$work/wineprefix" "$top/tsdemux.exe" "$@" 2>"$work/err"; }
  got=$(windows info --json "$sample") || fail "tsdemux.exe info exits with $?: $(cat "$work/err")"
  [ "$got" = "$(cat "$expected")" ] || fail "tsdemux.exe info --json differs from $expected: $got"
  # CLI11's text goes to the console's standard output, whose lines end in CR LF.
  got=$(windows --version | tr -d '\r')
  grep -qx "tsdemux $version" <<<"$got" && grep -q "tsplugin.dll: version $version\$" <<<"$got" ||
    fail "tsdemux.exe --version says: $got"

  # The guide's whole host, built against the zip alone and run from its folder.
  "$here/../install/guide-example.sh" "$top/host-guide.md" >"$work/host.cpp"
  if i686-w64-mingw32-g++-posix -std=c++17 -Wall -Wextra -Werror -I "$top/include/tsdemux" "$work/host.cpp" \
    "$top/libtshost.dll" -static -o "$top/host.exe"; then
    got=$(env -u WINEPATH "$here/../windows/wine-run.sh" "$work/wineprefix" "$top/host.exe" "$top/tsplugin.dll" \
      "$sample" 2>"$work/err" | tr -d '\r') || fail "the guide's host exits with $?: $(cat "$work/err")"
    grep -qE '^program [0-9]+: [0-9]+ video, [0-9]+ audio streams, [0-9.]+ s$' <<<"$got" ||
      fail "the guide's host describes no program under Windows: $got"
    grep -qE '^[1-9][0-9]* packets of [0-9]+ bytes$' <<<"$got" || fail "the guide's host reads no packet under Windows: $got"
  else
    fail "the guide's host does not build against the zip"
  fi
fi

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "both packages are complete and their tools work from the unpacked packages alone"
