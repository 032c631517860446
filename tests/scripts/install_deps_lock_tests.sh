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

# Held while $FAKE/held-<command> exists; fails otherwise when $FAKE/fails-<command> exists;
# otherwise runs for as many seconds as $FAKE/runs-<command> says, and then adds the command to
# $FAKE/ran.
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
if [ -e "$FAKE/runs-$command" ]; then
    sleep "$(cat "$FAKE/runs-$command")"
fi
echo "$command" >>"$FAKE/ran"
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

# For a case's lock holder in the background: await waits until the file $1 has the line $2, pause
# waits $1 seconds; both give up (fail) once the case has touched $FAKE/done.
await() {
    until grep -qx -- "$2" "$1" 2>/dev/null; do
        [ ! -e "$FAKE/done" ] || return 1
        sleep 0.1
    done
}
pause() {
    local end=$((${EPOCHREALTIME//[^0-9]/} + $1 * 1000000))
    while [ "${EPOCHREALTIME//[^0-9]/}" -lt "$end" ]; do
        [ ! -e "$FAKE/done" ] || return 1
        sleep 0.1
    done
}

# The number of seconds the script says it waited when it gives up.
waited_said() { sed -n 's/^error: waited \([0-9]*\) seconds in all for other package manager runs, and one still holds its lock.*/\1/p' "$FAKE/err"; }

# 1. The package lists' lock is held for a while, then the install's; the script waits for both
#    under one message and installs.
prepare 1
echo /var/lib/apt/lists/lock >"$FAKE/held-update"
echo /var/lib/dpkg/lock-frontend >"$FAKE/held-install"
(
    await "$FAKE/tries" update && pause 3 && rm "$FAKE/held-update" &&
        await "$FAKE/tries" install && pause 3 && rm "$FAKE/held-install"
) &
run
touch "$FAKE/done"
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
[ "$(waited_said)" -ge 3 ] 2>/dev/null || fail "held for good: no clear message: $(cat "$FAKE/err")"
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

# 4. Only the waiting counts against the limit, not the script's own apt-get runs: the lists' lock
#    is held for about 2 s, the update then runs 10 s, and the install meets the dpkg lock for about
#    2 s more. That is about 4 s of waiting within 12, and it installs.
prepare 4
echo /var/lib/apt/lists/lock >"$FAKE/held-update"
echo /var/lib/dpkg/lock-frontend >"$FAKE/held-install"
echo 10 >"$FAKE/runs-update"
(
    await "$FAKE/tries" update && pause 1 && rm "$FAKE/held-update" &&
        await "$FAKE/tries" install && pause 1 && rm "$FAKE/held-install"
) &
run KIVANE_PACKAGE_LOCK_WAIT_S=12
touch "$FAKE/done"
wait
[ "$status" -eq 0 ] || fail "runs not waits: exit $status: $(cat "$FAKE/err")"
[ "$(count install "$FAKE/tries")" -ge 2 ] || fail "runs not waits: the install did not wait"
[ "$(cat "$FAKE/ran" 2>/dev/null)" = "$(printf 'update\ninstall')" ] || fail "runs not waits: did not update and install"
[ "$(count 'waiting up to 12 seconds' "$FAKE/out")" -eq 1 ] || fail "runs not waits: not said once: $(cat "$FAKE/out")"

# 5. The waits of the update and the install add up: about 10 s at the lists' lock and 6 s more at
#    the dpkg lock reach the limit of 16 s before that lock goes (after 11 s), and it says how long
#    it waited.
prepare 5
echo /var/lib/apt/lists/lock >"$FAKE/held-update"
echo /var/lib/dpkg/lock-frontend >"$FAKE/held-install"
(
    await "$FAKE/tries" update && pause 9 && rm "$FAKE/held-update" &&
        await "$FAKE/tries" install && pause 11 && rm "$FAKE/held-install"
) &
run KIVANE_PACKAGE_LOCK_WAIT_S=16
touch "$FAKE/done"
wait
[ "$status" -ne 0 ] || fail "waits add up: exit 0"
[ "$(count install "$FAKE/tries")" -ge 2 ] || fail "waits add up: the install did not wait: $(cat "$FAKE/err")"
! grep -qx install "$FAKE/ran" 2>/dev/null || fail "waits add up: installed"
[ "$(waited_said)" -ge 16 ] 2>/dev/null || fail "waits add up: no true message: $(cat "$FAKE/err")"

if [ "$failures" -ne 0 ]; then
    echo "0 passed, $failures failed"
    exit 1
fi

echo "5 passed, 0 failed"
