#!/usr/bin/env bash
# Checks the export and import tables of the Windows build:
#   - the plug-in exports exactly GetDemuxInfoArray and GetFileInfoSupport,
#     by plain (undecorated) names;
#   - the plug-in imports the stand-in host libraries from libtshost.dll and
#     libdvbpsi from a DLL of its own (LGPL 2.1: replaceable without relinking);
#   - every module imports only Windows' own DLLs, libtshost.dll and
#     libdvbpsi-10.dll: the mingw runtime is inside each module, and all of
#     them share msvcrt.dll's heap.
# Usage: check-dll-tables.sh OBJDUMP PLUGIN_DLL HOST_DLL [MORE_MODULES...]
set -euo pipefail
objdump=$1 plugin=$2 host=$3
shift 3

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

exports_of() {
  "$objdump" -p "$1" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' \
    | sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p'
}
imports_of() { "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u; }

got=$(exports_of "$plugin" | sort | tr '\n' ' ')
want="GetDemuxInfoArray GetFileInfoSupport "
[ "$got" = "$want" ] || fail "$(basename "$plugin") exports '$got', want '$want'"

imports_of "$plugin" | grep -qx libtshost.dll || fail "$(basename "$plugin") does not import libtshost.dll"
imports_of "$plugin" | grep -qx libdvbpsi-10.dll || fail "$(basename "$plugin") does not import libdvbpsi-10.dll"

for module in "$plugin" "$host" "$@"; do
  name=$(basename "$module")
  imports=$(imports_of "$module")
  echo "$name imports: $(echo "$imports" | tr '\n' ' ')"
  echo "$imports" | grep -qx msvcrt.dll || fail "$name does not use msvcrt.dll as its C runtime"
  while read -r dll; do
    case "$dll" in
      kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | ws2_32.dll | shell32.dll | version.dll) ;;
      libtshost.dll | libdvbpsi-10.dll) ;;
      *) fail "$name imports $dll" ;;
    esac
  done <<<"$imports"
done

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "export and import tables as expected"
