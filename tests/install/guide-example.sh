#!/usr/bin/env bash
# Writes the whole host of the host guide's last section (its one C++ block)
# to standard output, so that the checks of the installed tree and of the
# packages build it from the guide they ship.
#   guide-example.sh HOST_GUIDE_MD
set -euo pipefail
awk '/^## 11\. /{section=1} section && /^```cpp$/{code=1; next} code && /^```$/{exit} code' "$1"
