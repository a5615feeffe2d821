#!/usr/bin/env bash
# Per-interface search: the client has two networks and the renderer is on the second one only, where a search
# sent without choosing the interface never goes. `mivuno-cli search` must still list it (its M-SEARCH seen
# coming from the second network's address), and a local file pushed to it must be offered on the address of
# that side (the renderer's HEAD and GET go to RENDERER_CLIENT_IP) and play.
# Usage (inside two-network-netns, through tests/interop/run): two_networks.sh MIVUNO-CLI
. "$(dirname "$0")/lib.sh"
expected="$(interop_device)"$'\t'"$RENDERER_FRIENDLY_NAME"
"$cli" search >"$work/search.out" 2>"$work/search.err"
echo "interop($peer): search printed:"; cat "$work/search.out"; cat "$work/search.err" >&2
grep -qxF -- "$expected" "$work/search.out" || interop_fail "the renderer on the second network is not listed as: $expected"

mkdir -p "$work/local"
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc=duration=10:size=160x120:rate=10 \
  -c:v libvpx-vp9 -pix_fmt yuv420p -f mp4 "$work/local/clip.mp4" || interop_fail "ffmpeg could not make the clip"
"$cli" push "$(interop_push_target)" "$work/local/clip.mp4" >"$work/push.out" 2>"$work/push.err" &
interop_track $!
interop_wait_playing 50 || { cat "$work/push.out" "$work/push.err" >&2; interop_fail "the local file did not play"; }
/usr/bin/python3 - "$RENDERER_LOG" "$RENDERER_CLIENT_IP" "$FIRST_NET_CLIENT_IP" <<'PY' || interop_fail "the file was not offered on the renderer's side"
import json, sys, urllib.parse
log, near, far = sys.argv[1:4]
hosts = [urllib.parse.urlsplit(e["uri"]).hostname for e in map(json.loads, open(log, encoding="utf-8"))
         if e.get("kind") in ("media-head", "media-get")]
print("the renderer fetched from:", hosts)
assert hosts and all(h == near for h in hosts), hosts
PY
echo "interop($peer): found on the second interface, and offered the file on that side"
