#!/usr/bin/env bash
# The apt-sources step of scripts/setup-deps over the layouts of a fresh
# Debian 12: one-line entries in sources.list with an empty sources.list.d/
# (netinst, debootstrap), deb822 stanzas in debian.sources (cloud images),
# entries that already have deb-src, and sources with nothing to copy.
# Everything happens in a temporary folder; /etc/apt is only read, to check
# that it stays as it was.
#   apt-deb-src-test.sh SCRIPT
set -uo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $case_name: $*" >&2
  failures=$((failures + 1))
}

etc_apt_state() { find /etc/apt -maxdepth 2 -type f -name '*sources*' -exec md5sum {} + 2>/dev/null | sort; }
etc_before="$(etc_apt_state)"

# A fresh folder for one case: $list (sources.list, not made) and $dir (sources.list.d/, empty).
new_case() {
  case_name="$1"
  rm -rf "$work/apt"
  mkdir -p "$work/apt/sources.list.d"
  list="$work/apt/sources.list"
  dir="$work/apt/sources.list.d"
}
run() { "$script" --sources-list "$list" --sources-dir "$dir" "$@" 2>"$work/stderr"; }
expect_check() {
  run --check
  local status=$?
  [ "$status" = "$1" ] || fail "--check gave $status, expected $1"
}
expect_file() {
  if ! diff -u <(printf '%s\n' "${@:2}") "$1" >"$work/diff" 2>&1; then
    fail "$1 is not as expected:"
    cat "$work/diff" >&2
  fi
}
expect_run() {
  run
  local status=$?
  [ "$status" = "$1" ] || { fail "status $status, expected $1; stderr:"; cat "$work/stderr" >&2; }
}

new_case "classic sources.list, empty sources.list.d"
cat >"$list" <<'EOF'
# deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_ - Official amd64 NETINST]/ bookworm main

deb http://mirror.invalid/debian/ bookworm main
deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://security.invalid/debian-security bookworm-security main
	deb http://mirror.invalid/debian/ bookworm-updates main
EOF
cp "$list" "$work/list.orig"
expect_check 1
expect_run 0
expect_check 0
expect_file "$dir/tsdemux-deb-src.list" \
  "deb-src http://mirror.invalid/debian/ bookworm main" \
  "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://security.invalid/debian-security bookworm-security main" \
  "deb-src http://mirror.invalid/debian/ bookworm-updates main"
cmp -s "$list" "$work/list.orig" || fail "sources.list was changed"
expect_run 0
[ "$(ls "$dir")" = "tsdemux-deb-src.list" ] || fail "a second run left $(ls "$dir")"

new_case "one-line entries in sources.list.d/*.list, no sources.list"
echo "deb http://mirror.invalid/debian bookworm main" >"$dir/debian.list"
echo "deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_ - Official amd64 DVD Binary-1]/ bookworm contrib main" >"$dir/disc.list"
expect_run 0
expect_file "$dir/tsdemux-deb-src.list" "deb-src http://mirror.invalid/debian bookworm main"

new_case "deb822 debian.sources, no sources.list"
cat >"$dir/debian.sources" <<'EOF'
Types: deb
URIs: http://mirror.invalid/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://security.invalid/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
sed 's/^Types: deb$/Types: deb deb-src/' "$dir/debian.sources" >"$work/expected.sources"
expect_check 1
expect_run 0
expect_check 0
cmp -s "$dir/debian.sources" "$work/expected.sources" || fail "debian.sources is not as expected: $(cat "$dir/debian.sources")"
[ ! -e "$dir/tsdemux-deb-src.list" ] || fail "a list of its own was written as well"

new_case "deb-src entries already there"
printf 'deb http://mirror.invalid/debian bookworm main\ndeb-src http://mirror.invalid/debian bookworm main\n' >"$list"
cp "$list" "$work/list.orig"
expect_check 0
expect_run 0
cmp -s "$list" "$work/list.orig" || fail "sources.list was changed"
[ -z "$(ls "$dir")" ] || fail "wrote $(ls "$dir")"

new_case "nothing to copy: an empty sources.list, empty sources.list.d"
: >"$list"
expect_run 1
grep -q "found no deb entry" "$work/stderr" || fail "no word on what failed: $(cat "$work/stderr")"
grep -q "deb-src URI bookworm main' with the URI" "$work/stderr" || fail "no word on what to do"

new_case "nothing to copy: neither sources.list nor sources.list.d"
rm -rf "$dir"
expect_run 1
grep -q "found no deb entry" "$work/stderr" || fail "no word on what failed: $(cat "$work/stderr")"

if [ "$(id -u)" != 0 ]; then
  new_case "sources.list.d not writable"
  echo "deb http://mirror.invalid/debian bookworm main" >"$list"
  chmod a-w "$dir"
  expect_run 1
  grep -q "could not write .*run as root" "$work/stderr" || fail "no word on what failed: $(cat "$work/stderr")"
  chmod u+w "$dir"
fi

case_name="/etc/apt"
[ "$(etc_apt_state)" = "$etc_before" ] || fail "changed"

if [ "$failures" -gt 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "every case passed"
