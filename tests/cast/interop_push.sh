#!/usr/bin/env bash
# Interop: our push makes a real renderer play. Runs inside tests/support/gmediarender-netns (the client's
# namespace): makes a ten-second clip with ffmpeg, serves it with byte ranges on GMR_CLIENT_IP, pushes its
# address (with an "&" in the query, so the escape is checked end to end) with `mivuno-cli push upnp://...`,
# and waits, bounded, for gmediarender's own GetTransportInfo to read PLAYING.
# Usage: gmediarender-netns -- interop_push.sh PATH/TO/mivuno-cli
set -euo pipefail
cli=$1
support=$(cd "$(dirname "$0")/../support" && pwd)
work=$(mktemp -d /tmp/mivuno-interop.XXXXXX)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/media"
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc=duration=10:size=160x120:rate=10 \
  -c:v libvpx-vp9 -pix_fmt yuv420p -f mp4 "$work/media/clip.mp4"

/usr/bin/python3 "$support/range_file_server.py" --bind "$GMR_CLIENT_IP" --port-file "$work/port" \
  --log "$work/requests.log" "$work/media" &
server_pid=$!
for _ in $(seq 1 50); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { echo "interop: the file server did not start"; exit 1; }
url="http://$GMR_CLIENT_IP:$(cat "$work/port")/clip.mp4?a=1&b=2"

before=$("$support/upnp-transport-state" "$GMR_HOSTPORT" "$GMR_CONTROL_PATH" || true)
echo "interop: transport state before the push: ${before:-none}"

"$cli" push "upnp://$GMR_HOSTPORT$GMR_CONTROL_PATH" "$url"

# PLAYING is reported as soon as Play is taken: wait for the renderer to fetch the clip itself (with the
# address unescaped to its "&"), then for the state while the clip plays.
fetched=0
for _ in $(seq 1 50); do
  grep -q " GET /clip.mp4?a=1&b=2 " "$work/requests.log" 2>/dev/null && { fetched=1; break; }
  sleep 0.2
done
sleep 1
state=""
for _ in $(seq 1 25); do
  state=$("$support/upnp-transport-state" "$GMR_HOSTPORT" "$GMR_CONTROL_PATH" || true)
  [ "$state" = PLAYING ] && break
  sleep 0.2
done
echo "interop: transport state after the push: ${state:-none}"
echo "interop: requests to the file server:"; cat "$work/requests.log" 2>/dev/null || true
[ "$fetched" -eq 1 ] || { echo "interop: the renderer did not fetch the clip"; tail -30 "$GMR_LOG"; exit 1; }
[ "$state" = PLAYING ] || { tail -30 "$GMR_LOG"; exit 1; }
echo "interop: PLAYING"
