#!/usr/bin/env bash
# The Windows host tool under wine against the Linux build's, on every sample:
# `info` (as text and as JSON), `packets --csv` (every PID, and the first
# stream's alone) and `seek` (by time and by packet, on the first stream) must
# give the same output byte for byte and the same exit code, `extract`
# must write the same files with the same contents, and `timeline` the same
# picture.
# Usage: compare-with-linux.sh LINUX_TOOL WINDOWS_TOOL SAMPLES_DIR WORK_DIR WINEPREFIX
# (the Windows tool runs through wine-run.sh beside this script)
# Runs from the source folder, so that both tools see the same relative file names.
# Exit 77 (skipped) when there is no Windows tool or no sample yet.
set -euo pipefail
linux_tool=$1 windows_tool=$2 samples=$3 work=$4
prefix=$(realpath -m "$5")
wine_run=$(dirname "$0")/wine-run.sh
windows() { "$wine_run" "$prefix" "$windows_tool" "$@"; }

if [ ! -f "$windows_tool" ]; then
  echo "SKIP: no Windows host tool at $windows_tool"
  exit 77
fi
shopt -s nullglob
files=("$samples"/*.ts "$samples"/*.m2ts "$samples"/*.tp "$samples"/*.trp)
if [ ${#files[@]} -eq 0 ]; then
  echo "SKIP: no sample in $samples"
  exit 77
fi
if [ ! -x "$linux_tool" ]; then
  echo "FAIL: no Linux host tool at $linux_tool: build the linux-i386 preset first"
  exit 1
fi

rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs one subcommand with both tools; their standard outputs must match and so
# must their exit codes.
same_output() {
  local name=$1
  shift
  local linux_rc=0 windows_rc=0
  "$linux_tool" "$@" >"$work/$name.linux" 2>"$work/$name.linux.err" || linux_rc=$?
  windows "$@" >"$work/$name.windows" 2>"$work/$name.windows.err" || windows_rc=$?
  if [ "$linux_rc" != "$windows_rc" ]; then
    fail "$name: exit code $linux_rc on Linux, $windows_rc on Windows"
    sed 's/^/  windows stderr: /' "$work/$name.windows.err" | head -5
  fi
  if ! cmp -s "$work/$name.linux" "$work/$name.windows"; then
    fail "$name: outputs differ"
    diff "$work/$name.linux" "$work/$name.windows" | head -10 || true
  elif [ "$linux_rc" != 0 ]; then
    # A failure prints nothing on standard output; its message must match
    # (standard error keeps Windows' line ends).
    if ! diff <(tr -d '\r' <"$work/$name.linux.err") <(tr -d '\r' <"$work/$name.windows.err") >/dev/null; then
      fail "$name: error messages differ"
      diff <(tr -d '\r' <"$work/$name.linux.err") <(tr -d '\r' <"$work/$name.windows.err") | head -10 || true
    fi
  elif [ ! -s "$work/$name.linux" ]; then
    fail "$name: no output"
  fi
}

# Checksums of every file in a folder, by relative name.
checksums() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }

for file in "${files[@]}"; do
  sample=$(basename "$file")
  same_output "$sample.info" info --json "$file"
  same_output "$sample.text" info "$file"
  same_output "$sample.packets" packets --csv "$file"
  pid=$(sed -n 's/^ *"pid": *\([0-9][0-9]*\).*/\1/p' "$work/$sample.info.linux" | head -1)
  if [ -n "$pid" ]; then
    same_output "$sample.packets-pid" packets --csv --pid "$pid" "$file"
    same_output "$sample.seek-time" seek "$file" --pid "$pid" --time 1.5
    same_output "$sample.seek-packet" seek "$file" --pid "$pid" --packet 100
  else
    fail "$sample: no stream PID in the Linux tool's description"
  fi

  mkdir -p "$work/$sample.extract.linux" "$work/$sample.extract.windows"
  linux_rc=0 windows_rc=0
  "$linux_tool" extract "$file" -o "$work/$sample.extract.linux" >/dev/null 2>&1 || linux_rc=$?
  windows extract "$file" -o "$work/$sample.extract.windows" >/dev/null 2>"$work/$sample.extract.windows.err" ||
    windows_rc=$?
  if [ "$linux_rc" != "$windows_rc" ]; then
    fail "$sample.extract: exit code $linux_rc on Linux, $windows_rc on Windows"
    sed 's/^/  windows stderr: /' "$work/$sample.extract.windows.err" | head -5
  fi
  linux_sums=$(checksums "$work/$sample.extract.linux")
  windows_sums=$(checksums "$work/$sample.extract.windows")
  if [ -z "$linux_sums" ] || [ -z "$(find "$work/$sample.extract.linux" -type f -size +0 -print -quit)" ]; then
    fail "$sample.extract: the Linux tool wrote nothing"
  elif [ "$linux_sums" != "$windows_sums" ]; then
    fail "$sample.extract: files differ"
    diff <(echo "$linux_sums") <(echo "$windows_sums") | head -10 || true
  fi
  linux_rc=0 windows_rc=0
  "$linux_tool" timeline "$file" -o "$work/$sample.linux.svg" >/dev/null 2>&1 || linux_rc=$?
  windows timeline "$file" -o "$work/$sample.windows.svg" >/dev/null 2>"$work/$sample.timeline.windows.err" ||
    windows_rc=$?
  if [ "$linux_rc" != "$windows_rc" ]; then
    fail "$sample.timeline: exit code $linux_rc on Linux, $windows_rc on Windows"
    sed 's/^/  windows stderr: /' "$work/$sample.timeline.windows.err" | head -5
  elif [ ! -s "$work/$sample.linux.svg" ]; then
    fail "$sample.timeline: the Linux tool wrote nothing"
  elif ! cmp -s "$work/$sample.linux.svg" "$work/$sample.windows.svg"; then
    fail "$sample.timeline: pictures differ"
    diff "$work/$sample.linux.svg" "$work/$sample.windows.svg" | head -10 || true
  fi
  echo "compared $sample"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures difference(s) between the Linux and the Windows builds"
  exit 1
fi
echo "the Windows build matches the Linux build on ${#files[@]} samples"
