#!/usr/bin/env bash
# `cmake --install` of a build into a fresh folder, then the checks of the tree it gives.
#   install-test.sh CMAKE BUILD_DIR ROOT VERSION SAMPLE EXPECTED_INFO_JSON
set -euo pipefail
cmake=$1 build=$2 root=$3
shift 3
rm -rf "$root"
"$cmake" --install "$build" --prefix "$root" >/dev/null
exec "$(dirname "$0")/check-installed-tree.sh" "$root" "$@"
