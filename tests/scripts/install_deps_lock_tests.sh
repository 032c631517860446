#!/usr/bin/env bash
# scripts/install-deps.sh while another package run holds the package manager's locks: it waits,
# says so once, and goes on; past its limit it fails with a clear message; any other failure of
# apt-get fails at once. apt-get, dpkg-query and sudo are stand-ins first on the PATH: every
# package reads as missing, and apt-get answers as apt 2.6 does while a lock is held.
set -euo pipefail

script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin="$work/bin"
mkdir -p "$bin"

cat >"$bin/dpkg-query" <<'FAKE'
#!/bin/sh
exit 1
FAKE

cat >"$bin/sudo" <<'FAKE'
#!/bin/sh
exec "$@"
FAKE

# Held while $FAKE/held-<command> exists; fails otherwise when $FAKE/fails-<command> exists.
cat >"$bin/apt-get" <<'FAKE'
#!/bin/sh
command=$1
for a in "$@"; do case "$a" in update | install) command=$a ;; esac; done
echo "$command" >>"$FAKE/tries"
if [ -e "$FAKE/held-$command" ]; then
    lock=$(cat "$FAKE/held-$command")
    echo "E: Could not get lock $lock. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to lock directory ${lock%/lock}/" >&2
    exit 100
fi
if [ -e "$FAKE/fails-$command" ]; then
    echo "E: Unable to locate package nonesuch" >&2
    exit 100
fi
exit 0
FAKE
chmod +x "$bin"/*

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# A fresh stand-in state for one case.
prepare() {
    export FAKE="$work/case-$1"
    mkdir -p "$FAKE"
}

# Runs the script (after the arguments, as environment settings); its output goes to $FAKE/out and
# $FAKE/err.
run() {
    status=0
    started=$SECONDS
    env PATH="$bin:$PATH" "$@" bash "$script" >"$FAKE/out" 2>"$FAKE/err" || status=$?
    took=$((SECONDS - started))
}

count() { grep -c -- "$1" "$2" || true; }

# 1. The package lists' lock is held for a while, then the install's; the script waits for both
#    under one message and installs.
prepare 1
echo /var/lib/apt/lists/lock >"$FAKE/held-update"
echo /var/lib/dpkg/lock-frontend >"$FAKE/held-install"
(
    sleep 3
    rm "$FAKE/held-update"
    sleep 3
    rm "$FAKE/held-install"
) &
run
wait
[ "$status" -eq 0 ] || fail "held locks: exit $status: $(cat "$FAKE/err")"
[ "$(count 'waiting up to 10 minutes' "$FAKE/out")" -eq 1 ] || fail "held locks: not said once: $(cat "$FAKE/out")"
grep -q '/var/lib/apt/lists/lock' "$FAKE/out" || fail "held locks: the lock it waits for is not named"
[ "$(count update "$FAKE/tries")" -ge 2 ] || fail "held locks: the update was not tried again"
[ "$(count install "$FAKE/tries")" -ge 2 ] || fail "held locks: the install was not tried again"
[ "$(tail -n 1 "$FAKE/tries")" = install ] || fail "held locks: did not end with the install"
! grep -q 'Could not get lock' "$FAKE/err" || fail "held locks: apt's lock errors shown"

# 2. A lock held past the limit fails the script, saying why.
prepare 2
echo /var/lib/apt/lists/lock >"$FAKE/held-update"
run KIVANE_PACKAGE_LOCK_WAIT_S=3
[ "$status" -ne 0 ] || fail "held for good: exit 0"
grep -q 'error: another package manager run has held its lock for 3 seconds' "$FAKE/err" ||
    fail "held for good: no clear message: $(cat "$FAKE/err")"
[ "$took" -lt 15 ] || fail "held for good: took ${took} s"
! grep -q install "$FAKE/tries" || fail "held for good: went on to install"

# 3. Any other failure of apt-get fails at once, with apt's own message.
prepare 3
touch "$FAKE/fails-install"
run
[ "$status" -ne 0 ] || fail "other failure: exit 0"
grep -q 'Unable to locate package nonesuch' "$FAKE/err" || fail "other failure: apt's message not shown"
[ "$(count install "$FAKE/tries")" -eq 1 ] || fail "other failure: tried again"
! grep -q waiting "$FAKE/out" || fail "other failure: said it waits"

if [ "$failures" -ne 0 ]; then
    echo "0 passed, $failures failed"
    exit 1
fi

echo "3 passed, 0 failed"
