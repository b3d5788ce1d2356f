#!/usr/bin/env bash
# The plug-in's floors, top to bottom: plugin/ (the exports and operations),
# probe/, demux/, abi/ (the records and libraries of the host contract) and
# packet/ (the transport packet's syntax and clock, bytes only, which the
# tool uses too). A file includes from its own floor or the floors below it;
# host/, the stand-in host libraries, stands on abi/ alone. Any other project include
# in these folders is reported with its file and line.
#   include-floors-test.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 2

declare -A allowed=(
  [packet]="packet"
  [abi]="packet abi"
  [demux]="packet abi demux"
  [probe]="packet abi demux probe"
  [plugin]="packet abi demux probe plugin"
  [host]="abi host"
)
project_folders="packet abi demux probe plugin host tools tests bench fuzz"

failures=0
for floor in "${!allowed[@]}"; do
  while IFS=: read -r file line text; do
    target=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"/]*\)\/.*/\1/p' <<<"$text")
    [ -n "$target" ] || continue
    case " $project_folders " in *" $target "*) ;; *) continue ;; esac
    case " ${allowed[$floor]} " in
      *" $target "*) ;;
      *) echo "$file:$line: $floor/ includes from $target/: $text" >&2; failures=$((failures + 1)) ;;
    esac
  done < <(grep -rn --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$floor")
done

if [ "$failures" -gt 0 ]; then
  echo "$failures include(s) across the floors" >&2
  exit 1
fi
echo "every include stays on its floor or below"
