#!/usr/bin/env bash
# Runs a Windows program of the build under wine: headless, quiet, in the
# build tree's own prefix, made without the .NET and HTML engines (which
# would otherwise be offered for download).
#   wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
#
# wine 8.0 sometimes kills the process with SIGSEGV while it exits, after the
# program has finished and written all of its output: a thread of wine's
# own faults in ntdll.so's signal handler (NtCurrentTeb, pthread_getspecific)
# as the process goes away, in roughly one run in a hundred under parallel
# load.
# Such a run is made once more; a program that crashes by itself crashes again.
# The output is held until the run is over, so that a repeated run does not
# show it twice.
set -u
export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
shift

out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2; do
  wine "$@" >"$out" 2>"$err"
  rc=$?
  if [ "$rc" != 139 ] || [ "$attempt" = 2 ]; then break; fi
  echo "wine-run: wine died by SIGSEGV (exit status 139); running $(basename "$1") once more" >&2
done
cat "$out"
cat "$err" >&2
exit "$rc"
