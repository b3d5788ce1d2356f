#!/usr/bin/env bash
# The Windows host tool under wine against the Linux build's, on every sample:
# `info` (as text and as JSON), `packets --csv` (every PID, and the first
# stream's alone) and `seek` (by time and by packet, on the first stream) must
# give the same output byte for byte and the same exit code, `extract` must
# write the same files with the same contents, and `timeline` the same
# picture; `info` of every sample in one run (on threads), as text and as
# JSON, as well. Then names beyond ASCII:
# a sample and a VC-1 stream copied under names with accented Latin, CJK and
# a character beyond the basic plane, in a folder named so: `info`,
# `packets --csv`, `extract -o`, `extradata -o` and `timeline` into folders
# and files named so,
# `--plugin` with such a name, and the message about such a name that does
# not exist; and a path that begins with "/", which is a path and no
# Windows-style option. Then the help (also as -? and /?) and an error line
# byte for byte, `timeline -o -`, and a timeline over an existing file.
# Usage: compare-with-linux.sh LINUX_TOOL WINDOWS_TOOL SAMPLES_DIR WORK_DIR WINEPREFIX VC1_FILE
# (the Windows tool runs through wine-run.sh beside this script)
# Runs from the source folder, so that both tools see the same relative file names.
# Exit 77 (skipped) when there is no Windows tool or no sample yet.
set -euo pipefail
linux_tool=$(realpath -m "$1") windows_tool=$(realpath -m "$2") samples=$3 work=$(realpath -m "$4")
prefix=$(realpath -m "$5") vc1_file=$6
wine_run=$(realpath "$(dirname "$0")")/wine-run.sh
# wine turns the Unix arguments and file names into UTF-16 by the locale's
# character set: in the C locale every name beyond ASCII would be lost.
export LC_ALL=C.UTF-8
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
  linux_rc=0 windows_rc=0
  "$linux_tool" "$@" >"$work/$name.linux" 2>"$work/$name.linux.err" || linux_rc=$?
  windows "$@" >"$work/$name.windows" 2>"$work/$name.windows.err" || windows_rc=$?
  compare_runs "$name"
}

# The same, each tool in its own copy of the tree of names ($work/names.linux
# and $work/names.windows), so that both see, write and print the same
# relative names. With --slashes, the Windows tool's "\" separators count
# as "/" (extract prints its folder as given and then a Windows separator).
same_in_trees() {
  local slashes=0
  if [ "$1" = --slashes ]; then slashes=1; shift; fi
  local name=$1
  shift
  linux_rc=0 windows_rc=0
  (cd "$work/names.linux" && "$linux_tool" "$@") >"$work/$name.linux" 2>"$work/$name.linux.err" || linux_rc=$?
  (cd "$work/names.windows" && windows "$@") >"$work/$name.windows" 2>"$work/$name.windows.err" || windows_rc=$?
  if [ "$slashes" = 1 ]; then sed -i 's|\\|/|g' "$work/$name.windows"; fi
  compare_runs "$name"
}

# The outputs and exit codes ($linux_rc, $windows_rc) of one run of both tools.
compare_runs() {
  local name=$1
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
checksums() { [ -d "$1" ] || return 0; (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }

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

same_output all.info info --json "${files[@]}"
same_output all.text info "${files[@]}"

# Names beyond ASCII: accented Latin, CJK, and U+1D11E, which UTF-16 writes
# as a surrogate pair.
folder="dossier_é_中文_𝄞"
name="vidéo_日本_𝄞"
if [ ! -f "$samples/h264_aac.ts" ] || [ ! -f "$vc1_file" ]; then
  fail "names: need $samples/h264_aac.ts and the VC-1 stream $vc1_file"
else
  for side in linux windows; do
    mkdir -p "$work/names.$side/$folder"
    cp "$samples/h264_aac.ts" "$work/names.$side/$folder/$name.ts"
    cp "$vc1_file" "$work/names.$side/$folder/$name vc1.ts"
  done
  # The plug-in under such a name too, with one extension for both builds.
  plugin="$folder/greffon_é_插件_𝄞.plugin"
  cp "$(dirname "$linux_tool")/tsplugin.so" "$work/names.linux/$plugin"
  cp "$(dirname "$windows_tool")/tsplugin.dll" "$work/names.windows/$plugin"
  same_in_trees names.info info "$folder/$name.ts"
  same_in_trees names.json info --json "$folder/$name.ts"
  same_in_trees names.packets packets --csv "$folder/$name.ts"
  same_in_trees names.plugin --plugin "$plugin" packets --count "$folder/$name.ts"
  output="$folder/sortie_ü_漢字_𝄞"
  same_in_trees --slashes names.extract extract "$folder/$name.ts" -o "$output"
  linux_sums=$(checksums "$work/names.linux/$output")
  windows_sums=$(checksums "$work/names.windows/$output")
  if ! grep -q "pid256" <<<"$linux_sums"; then
    fail "names.extract: the Linux tool wrote no stream into the folder"
  elif [ "$linux_sums" != "$windows_sums" ]; then
    fail "names.extract: files differ"
    diff <(echo "$linux_sums") <(echo "$windows_sums") | head -10 || true
  fi
  # timeline's default output: the file's own name with .svg, in the current folder.
  same_in_trees names.timeline timeline "$folder/$name.ts"
  if [ ! -s "$work/names.linux/$name.svg" ]; then
    fail "names.timeline: the Linux tool wrote no $name.svg"
  elif ! cmp -s "$work/names.linux/$name.svg" "$work/names.windows/$name.svg"; then
    fail "names.timeline: pictures differ"
  fi
  same_in_trees names.vc1-info info "$folder/$name vc1.ts"
  vc1_pid=$(sed -n 's/^ *PID \([0-9][0-9]*\) .* "TVC1" .*/\1/p' "$work/names.vc1-info.linux" | head -1)
  if [ -z "$vc1_pid" ]; then
    fail "names: $vc1_file has no VC-1 stream"
  else
    same_in_trees names.extradata extradata "$folder/$name vc1.ts" --pid "$vc1_pid" -o "$folder/en-tête_序列_𝄞.bin"
    if [ ! -s "$work/names.linux/$folder/en-tête_序列_𝄞.bin" ]; then
      fail "names.extradata: the Linux tool wrote no extra data"
    elif ! cmp -s "$work/names.linux/$folder/en-tête_序列_𝄞.bin" "$work/names.windows/$folder/en-tête_序列_𝄞.bin"; then
      fail "names.extradata: the extra data files differ"
    fi
  fi
  # A name that does not exist: the message shows it as typed.
  same_in_trees names.missing info "$folder/absent_ñ_無い_𝄞.ts"
  if [ "$linux_rc" != 3 ] || ! grep -qF "cannot open $folder/absent_ñ_無い_𝄞.ts" "$work/names.missing.linux.err"; then
    fail "names.missing: want exit code 3 and the name in the message, got $linux_rc: $(cat "$work/names.missing.linux.err")"
  fi
  echo "compared names beyond ASCII"
fi

# Options begin with - or -- on Windows too: an argument that begins with "/"
# is a path (on Windows from the root of the current drive, here Z:).
same_output slash-path info --json "$(realpath "${files[0]}")"

# The help and the error lines end as the data lines do, in "\n"; -? and, on
# Windows, /? show the help.
same_output help --help
same_output help-question -?
slash_rc=0
windows '/?' >"$work/help-slash.windows" 2>/dev/null || slash_rc=$?
if [ "$slash_rc" != 0 ] || ! cmp -s "$work/help.linux" "$work/help-slash.windows"; then
  fail "/?: want the help (exit code 0), got exit code $slash_rc"
fi
same_output bad-limit packets "${files[0]}" --limit -1
if ! cmp -s "$work/bad-limit.linux.err" "$work/bad-limit.windows.err"; then
  fail "bad-limit: the error lines differ byte for byte"
  od -c "$work/bad-limit.windows.err" | tail -3
fi
# "-o -" is standard output; an existing file is replaced by the complete
# picture, and no temporary file stays behind.
same_output timeline-stdout timeline "${files[0]}" -o -
for side in linux windows; do echo "an older picture" >"$work/replaced.$side.svg"; done
"$linux_tool" timeline "${files[0]}" -o "$work/replaced.linux.svg" >/dev/null 2>&1 || fail "replaced: the Linux tool failed"
windows timeline "${files[0]}" -o "$work/replaced.windows.svg" >/dev/null 2>&1 || fail "replaced: the Windows tool failed"
if ! cmp -s "$work/replaced.linux.svg" "$work/replaced.windows.svg"; then
  fail "replaced: the Windows tool did not replace the existing file with the picture"
fi
if compgen -G "$work/*.part" >/dev/null; then fail "replaced: temporary files stay behind: $(ls "$work"/*.part)"; fi

if [ "$failures" -gt 0 ]; then
  echo "$failures difference(s) between the Linux and the Windows builds"
  exit 1
fi
echo "the Windows build matches the Linux build on ${#files[@]} samples"
