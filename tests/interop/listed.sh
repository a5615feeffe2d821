#!/usr/bin/env bash
# `mivuno-cli search` lists the peer whole: one line with its whole control address and its whole friendly
# name, exactly as the peer's description gives them (no field cut short, no character lost).
# Usage (inside a runner): listed.sh MIVUNO-CLI
. "$(dirname "$0")/lib.sh"
expected="$(interop_device)"$'\t'"$RENDERER_FRIENDLY_NAME"
"$cli" search >"$work/search.out" 2>"$work/search.err"
status=$?
echo "interop($peer): search printed:"; cat "$work/search.out"; cat "$work/search.err" >&2
[ "$status" -eq 0 ] || interop_fail "mivuno-cli search exited $status"
grep -qxF -- "$expected" "$work/search.out" || interop_fail "no line reads exactly: $expected"
