#!/usr/bin/env bash
# Checks an installed Linux tree (from `cmake --install --prefix ROOT`, or the
# /usr of the unpacked Debian package): the tool in bin/, the plug-in and
# libtshost in lib/ with the version in their names, an RPATH of
# $ORIGIN/../lib, the host ABI headers, each compiling on its own, and the
# documents and licence texts; then that the tool describes a sample with
# nothing set in its environment, as the tool tests expect it to, and that the
# whole host of the installed guide builds against the tree and reads the
# sample.
#   check-installed-tree.sh ROOT VERSION SAMPLE EXPECTED_INFO_JSON   (SAMPLE as EXPECTED names it)
# The headers and the guide's host are built with $CXX (default g++) and the
# flags in $HOST_CXXFLAGS (a sanitizer build's libraries need the sanitizer).
set -uo pipefail
root=$(realpath "$1") version=$2 sample=$3 expected=$4
here=$(realpath "$(dirname "$0")")
cxx=${CXX:-g++}
read -r -a host_flags <<<"${HOST_CXXFLAGS:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

major=${version%%.*}
for file in bin/tsdemux \
  lib/tsplugin.so lib/tsplugin.so.$major lib/tsplugin.so.$version \
  lib/libtshost.so.$major lib/libtshost.so.$version \
  include/tsdemux/abi/boundary.h include/tsdemux/abi/host_records.h include/tsdemux/abi/host_libraries.h \
  share/doc/tsdemux/README.md share/doc/tsdemux/host-guide.md share/doc/tsdemux/third-party-notices.md \
  share/doc/tsdemux/licenses/libdvbpsi/LGPL-2.1 share/doc/tsdemux/licenses/libdvbpsi/copyright; do
  [ -e "$root/$file" ] || fail "no $file"
done
# Nothing of the build or the tests.
extra=$(cd "$root" && find . -type f \( -name '*test*' -o -name '*.a' -o -name '*.o' \) | tr '\n' ' ')
[ -z "$extra" ] || fail "files that do not belong: $extra"

for elf in bin/tsdemux lib/tsplugin.so.$version lib/libtshost.so.$version; do
  runpath=$(readelf -d "$root/$elf" 2>/dev/null | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [ "$elf" = lib/libtshost.so.$version ] && [ -z "$runpath" ] && continue  # needs no library of ours
  [ "$runpath" = '$ORIGIN/../lib' ] || fail "$elf has RUNPATH '$runpath', want \$ORIGIN/../lib"
done
soname=$(readelf -d "$root/lib/libtshost.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libtshost.so.$major" ] || fail "libtshost's SONAME is '$soname'"

# A host's developer includes any one of the headers by itself.
for header in boundary.h host_records.h host_libraries.h; do
  echo "#include \"abi/$header\"" | "$cxx" -m32 -std=c++17 -Wall -Wextra -Werror -fsyntax-only \
    -I "$root/include/tsdemux" -x c++ - 2>&1 || fail "abi/$header does not compile on its own"
done

got=$(env -i "$root/bin/tsdemux" info --json "$sample" 2>&1) || fail "tsdemux info exits with $?: $got"
[ "$got" = "$(cat "$expected")" ] || fail "tsdemux info --json differs from $expected: $got"
want_version="tsdemux $version
plug-in $root/lib/tsplugin.so: version $version"
got=$(env -i "$root/bin/tsdemux" --version 2>&1)
[ "$got" = "$want_version" ] || fail "tsdemux --version says: $got"

"$here/guide-example.sh" "$root/share/doc/tsdemux/host-guide.md" >"$work/host.cpp"
if "$cxx" -m32 "${host_flags[@]}" -std=c++17 -Wall -Wextra -Werror -D_FILE_OFFSET_BITS=64 \
  -I "$root/include/tsdemux" "$work/host.cpp" -L "$root/lib" -ltshost -ldl -Wl,-rpath,"$root/lib" -o "$work/host"; then
  got=$(env -i "$work/host" "$root/lib/tsplugin.so" "$sample") || fail "the guide's host exits with $?"
  count=$(env -i "$root/bin/tsdemux" packets "$sample" --count | grep -o '^[0-9]*')
  grep -qE '^program [0-9]+: [0-9]+ video, [0-9]+ audio streams, [0-9.]+ s$' <<<"$got" ||
    fail "the guide's host describes no program: $got"
  grep -qx "$count packets of [0-9]* bytes" <<<"$got" || fail "the guide's host does not read the $count packets: $got"
else
  fail "the guide's host does not build against the tree"
fi

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "the installed tree under $root is complete and its tool works with nothing set"
