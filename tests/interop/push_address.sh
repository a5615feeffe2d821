#!/usr/bin/env bash
# `mivuno-cli push DEVICE ADDRESS` makes the peer play an address served beside it: the push exits 0 and the
# peer reaches PLAYING and plays on. The address has an "&" in its query, so the escaping (the URI and the
# DIDL inside CurrentURIMetaData) is checked end to end: the peer must fetch it unescaped to its "&".
# Usage (inside a runner): push_address.sh MIVUNO-CLI
. "$(dirname "$0")/lib.sh"
interop_serve
url="$clip_url/clip.mp4?a=1&b=2"
"$cli" push "$(interop_push_target)" "$url" 2>"$work/push.err"
status=$?
cat "$work/push.err" >&2
[ "$status" -eq 0 ] || interop_fail "mivuno-cli push of $url exited $status"
interop_wait_playing 50 || interop_fail "the peer did not play $url"
grep -qF " GET /clip.mp4?a=1&b=2 " "$clip_requests" || interop_fail "the peer never fetched $url as it is"
echo "interop($peer): the pushed address plays"
