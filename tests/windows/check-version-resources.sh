#!/usr/bin/env bash
# Checks that every module of the Windows build carries a version resource
# with the project's version, in its VS_FIXEDFILEINFO and in its strings, and the
# strings a host's "Properties" page shows.
# Usage: check-version-resources.sh WINDRES VERSION MODULE...
set -euo pipefail
windres=$1 version=$2
shift 2

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

IFS=. read -r major minor patch <<<"$version"
for module in "$@"; do
  name=$(basename "$module")
  rc=$("$windres" -i "$module" -O rc 2>&1) || { fail "$name: windres cannot read it: $rc"; continue; }
  grep -q "FILEVERSION $major, $minor, $patch, 0" <<<"$rc" || fail "$name: no FILEVERSION $version"
  grep -q "PRODUCTVERSION $major, $minor, $patch, 0" <<<"$rc" || fail "$name: no PRODUCTVERSION $version"
  for key in FileVersion ProductVersion; do
    grep -qF "VALUE \"$key\", \"$version\"" <<<"$rc" || fail "$name: $key is not \"$version\""
  done
  for key in ProductName FileDescription LegalCopyright; do
    grep -qE "VALUE \"$key\", \"[^\"]+\"" <<<"$rc" || fail "$name: no $key"
  done
  grep -qF "VALUE \"OriginalFilename\", \"$name\"" <<<"$rc" || fail "$name: OriginalFilename is not \"$name\""
done

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "every module carries version $version"
