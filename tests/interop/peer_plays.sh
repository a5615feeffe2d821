#!/usr/bin/env bash
# The peer itself works, apart from our product: driven directly with SOAP (a well-formed DIDL with the clip's
# real type video/mp4), it fetches the served clip and plays it (PLAYING with an advancing RelTime). Shows
# the runner and the peer are sound, so a failing product check is the product's fault.
# Usage (inside a runner, through tests/interop/run): peer_plays.sh MIVUNO-CLI
. "$(dirname "$0")/lib.sh"
interop_serve
url="$clip_url/clip.mp4"
interop_avt Stop >/dev/null 2>&1  # many renderers fault a Stop when idle
metadata=$(/usr/bin/python3 "$support/upnp_soap.py" --didl "$url" video/mp4 clip.mp4)
interop_avt SetAVTransportURI "CurrentURI=$url" "CurrentURIMetaData=$metadata" >/dev/null ||
  interop_fail "the peer refused SetAVTransportURI of $url"
# A renderer still loading the address may answer 701 for a moment: up to three tries within about 2 s.
for try in 1 2 3; do
  interop_avt Play Speed=1 >/dev/null 2>"$work/play.err" && break
  grep -q '^fault 701 ' "$work/play.err" && [ "$try" -lt 3 ] || interop_fail "the peer refused Play: $(cat "$work/play.err")"
  sleep 0.7
done
interop_wait_playing 50 || interop_fail "the peer did not play $url"
grep -q " GET /clip.mp4 " "$clip_requests" || interop_fail "the peer never fetched the clip"
echo "interop($peer): the peer plays what it is given directly"
